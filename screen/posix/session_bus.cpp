#include "session_bus.h"

#include <cstring>

namespace {

constexpr uint8_t NO_AUTO_START = 0x2;
constexpr size_t FIXED_HEADER = 16;  // up to and with the fields' length
// A message longer than this is none the status check asks for.
constexpr uint32_t MESSAGE_LIMIT = 1 << 20;

enum HeaderField : uint8_t {
    PATH = 1,
    INTERFACE = 2,
    MEMBER = 3,
    REPLY_SERIAL = 5,
    DESTINATION = 6,
    SIGNATURE = 8,
};

void Pad(std::string& out, size_t boundary) {
    while (out.size() % boundary != 0) {
        out += '\0';
    }
}

void PutUint32(std::string& out, uint32_t value) {
    Pad(out, 4);
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

void PutString(std::string& out, const std::string& text) {
    PutUint32(out, static_cast<uint32_t>(text.size()));
    out += text;
    out += '\0';
}

void PutField(std::string& out, HeaderField code, char type, const std::string& text) {
    Pad(out, 8);
    out += static_cast<char>(code);
    out += '\1';
    out += type;
    out += '\0';
    if (type == 'g') {
        out += static_cast<char>(text.size());
        out += text;
        out += '\0';
    } else {
        PutString(out, text);
    }
}

uint32_t Uint32At(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    }
    return value;
}

size_t Aligned(size_t at, size_t boundary) {
    return (at + boundary - 1) / boundary * boundary;
}

}  // namespace

bool UnixSocketPath(const std::string& address, std::string& path) {
    size_t start = 0;
    while (start < address.size()) {
        size_t end = address.find(';', start);
        if (end == std::string::npos) {
            end = address.size();
        }
        const std::string transport = address.substr(start, end - start);
        start = end + 1;
        if (transport.compare(0, 5, "unix:") != 0) {
            continue;
        }
        for (size_t at = 5; at < transport.size();) {
            size_t comma = transport.find(',', at);
            if (comma == std::string::npos) {
                comma = transport.size();
            }
            const std::string pair = transport.substr(at, comma - at);
            at = comma + 1;
            if (pair.compare(0, 5, "path=") == 0) {
                path = pair.substr(5);
                return true;
            }
            if (pair.compare(0, 9, "abstract=") == 0) {
                path = std::string(1, '\0') + pair.substr(9);
                return true;
            }
        }
    }
    return false;
}

std::string MethodCallMessage(const BusCall& call, uint32_t serial) {
    std::string body;
    std::string signature;
    for (const std::string& argument : call.arguments) {
        PutString(body, argument);
        signature += 's';
    }
    std::string fields;
    PutField(fields, PATH, 'o', call.path);
    PutField(fields, INTERFACE, 's', call.interface);
    PutField(fields, MEMBER, 's', call.member);
    PutField(fields, DESTINATION, 's', call.destination);
    if (!signature.empty()) {
        PutField(fields, SIGNATURE, 'g', signature);
    }
    std::string message = {'l', static_cast<char>(BusMessageType::MethodCall),
                           static_cast<char>(NO_AUTO_START), '\1'};
    PutUint32(message, static_cast<uint32_t>(body.size()));
    PutUint32(message, serial);
    PutUint32(message, static_cast<uint32_t>(fields.size()));
    // The fields start on a boundary of 8, where the fixed header ends.
    message += fields;
    Pad(message, 8);
    return message + body;
}

size_t BusMessageLength(const std::string& bytes) {
    if (bytes.size() < FIXED_HEADER || bytes[0] != 'l') {
        return 0;
    }
    const uint32_t body = Uint32At(bytes, 4);
    const uint32_t fields = Uint32At(bytes, 12);
    if (body > MESSAGE_LIMIT || fields > MESSAGE_LIMIT) {
        return 0;
    }
    return Aligned(FIXED_HEADER + fields, 8) + body;
}

BusMessage ReadBusMessage(const std::string& bytes, size_t length) {
    BusMessage message;
    message.type = static_cast<BusMessageType>(bytes[1]);
    const size_t fieldsEnd = FIXED_HEADER + Uint32At(bytes, 12);
    const size_t bodyStart = Aligned(fieldsEnd, 8);
    size_t at = FIXED_HEADER;
    while (at + 4 <= fieldsEnd) {
        const auto code = static_cast<uint8_t>(bytes[at]);
        const size_t signatureLength = static_cast<unsigned char>(bytes[at + 1]);
        const char type = bytes[at + 2];
        at += 2 + signatureLength + 1;
        if (type == 'g') {
            const size_t textLength = static_cast<unsigned char>(bytes[at]);
            if (at + 1 + textLength > fieldsEnd) {
                break;
            }
            if (code == SIGNATURE) {
                message.signature = bytes.substr(at + 1, textLength);
            }
            at += 1 + textLength + 1;
        } else {
            at = Aligned(at, 4);
            if (at + 4 > fieldsEnd) {
                break;
            }
            const uint32_t value = Uint32At(bytes, at);
            at += 4;
            if (type == 's' || type == 'o') {
                if (at + value > fieldsEnd) {
                    break;
                }
                const std::string text = bytes.substr(at, value);
                if (code == INTERFACE) {
                    message.interface = text;
                } else if (code == MEMBER) {
                    message.member = text;
                }
                at += value + 1;
            } else if (code == REPLY_SERIAL) {
                message.replySerial = value;
            }
        }
        at = Aligned(at, 8);
    }
    if (bodyStart <= length) {
        message.body = bytes.substr(bodyStart, length - bodyStart);
    }
    return message;
}

bool BodyReader::Align(size_t boundary) {
    at_ = Aligned(at_, boundary);
    ok_ = ok_ && at_ <= body_.size();
    return ok_;
}

bool BodyReader::ReadUint32(uint32_t& value) {
    if (!Align(4) || at_ + 4 > body_.size()) {
        ok_ = false;
        return false;
    }
    value = Uint32At(body_, at_);
    at_ += 4;
    return true;
}

bool BodyReader::ReadString(std::string& value) {
    uint32_t length = 0;
    if (!ReadUint32(length) || at_ + length + 1 > body_.size()) {
        ok_ = false;
        return false;
    }
    value = body_.substr(at_, length);
    at_ += length + 1;
    return true;
}

bool BodyReader::ReadSignature(std::string& value) {
    if (!ok_ || at_ >= body_.size()) {
        ok_ = false;
        return false;
    }
    const size_t length = static_cast<unsigned char>(body_[at_]);
    if (at_ + 1 + length + 1 > body_.size()) {
        ok_ = false;
        return false;
    }
    value = body_.substr(at_ + 1, length);
    at_ += length + 2;
    return true;
}

bool BodyReader::ReadBoolean(bool& value) {
    uint32_t word = 0;
    if (!ReadUint32(word)) {
        return false;
    }
    value = word != 0;
    return true;
}
