#include "text_types.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct MimeType {
    std::string type;  // lower case, as the subtype and the parameter names
    std::string subtype;
    std::vector<std::pair<std::string, std::string>> parameters;  // sorted by name
};

std::string Lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A quoted value stands for what is between its quotes, a backslash
// escaping the character after it.
bool Unquoted(const std::string& value, std::string& plain) {
    if (value.size() < 2 || value.front() != '"') {
        plain = value;
        return value.find('"') == std::string::npos;
    }
    if (value.back() != '"') {
        return false;
    }
    plain.clear();
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\\' && i + 2 < value.size()) {
            ++i;
        }
        plain += value[i];
    }
    return true;
}

bool Parse(const std::string& text, MimeType& parsed) {
    size_t end = text.find(';');
    const std::string whole = Lowered(Trimmed(text.substr(0, end)));
    const size_t slash = whole.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == whole.size() ||
        whole.find_first_of(" \t", 0) != std::string::npos) {
        return false;
    }
    parsed.type = whole.substr(0, slash);
    parsed.subtype = whole.substr(slash + 1);
    while (end != std::string::npos) {
        const size_t start = end + 1;
        end = text.find(';', start);
        const std::string parameter = Trimmed(text.substr(start, end - start));
        if (parameter.empty()) {
            continue;  // a semicolon at the end
        }
        const size_t equals = parameter.find('=');
        if (equals == std::string::npos) {
            return false;
        }
        const std::string name = Lowered(Trimmed(parameter.substr(0, equals)));
        std::string value;
        if (name.empty() || !Unquoted(Trimmed(parameter.substr(equals + 1)), value)) {
            return false;
        }
        parsed.parameters.emplace_back(name, name == "charset" ? Lowered(value) : value);
    }
    std::sort(parsed.parameters.begin(), parsed.parameters.end());
    return true;
}

// The length of the UTF-8 sequence a byte starts, 0 where it starts none.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

}  // namespace

bool SameMimeType(const std::string& first, const std::string& second) {
    MimeType a;
    MimeType b;
    return Parse(first, a) && Parse(second, b) && a.type == b.type && a.subtype == b.subtype &&
           a.parameters == b.parameters;
}

int FindTextType(const std::string& offered) {
    const bool mime = offered.find('/') != std::string::npos;
    for (int type = 0; type < NO_TEXT_TYPE; ++type) {
        const std::string name = TEXT_TYPES[type].name;
        const bool nameIsMime = name.find('/') != std::string::npos;
        if (mime ? nameIsMime && SameMimeType(offered, name) : offered == name) {
            return type;
        }
    }
    return NO_TEXT_TYPE;
}

// Overlong forms, the surrogates and what lies past U+10FFFF are no UTF-8.
bool IsValidUtf8(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int length = SequenceLength(lead);
        if (length == 0 || i + length > bytes.size()) {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        const auto second = static_cast<unsigned char>(length > 1 ? bytes[i + 1] : 0x80);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return false;
        }
        i += length;
    }
    return true;
}
