// Which of a clipboard owner's types carry text we read, and how that text is
// encoded: the decision alone, without a compositor. MIME types are the same
// type however they are spelled (the type, subtype and parameter names in any
// case, a charset's value too, spaces beside the semicolons); X11's target
// names, which owners bridged from X offer, are atoms and match exactly.
#pragma once

#include <string>

enum class TextEncoding {
    Utf8,
    Latin1,
    // No charset said: UTF-8 where the bytes are valid UTF-8, else Latin-1,
    // which any bytes are.
    Utf8OrLatin1,
};

struct TextType {
    const char* name;
    TextEncoding encoding;
};

// Best first.
inline constexpr TextType TEXT_TYPES[] = {
    {"text/plain;charset=utf-8", TextEncoding::Utf8},
    {"UTF8_STRING", TextEncoding::Utf8},
    {"text/plain", TextEncoding::Utf8OrLatin1},
    {"TEXT", TextEncoding::Utf8OrLatin1},
    {"STRING", TextEncoding::Latin1},
};
inline constexpr int NO_TEXT_TYPE = static_cast<int>(sizeof(TEXT_TYPES) / sizeof(TEXT_TYPES[0]));

// Whether two MIME types are the same type.
bool SameMimeType(const std::string& first, const std::string& second);
// The index in TEXT_TYPES of the type `offered` names; NO_TEXT_TYPE where
// it is none of them.
int FindTextType(const std::string& offered);
bool IsValidUtf8(const std::string& bytes);
