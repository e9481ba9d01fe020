// The few messages the program says on the session bus before any library
// for it is loaded: written and read by hand, little-endian, strings alone
// in the bodies it writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The socket address of the first unix transport in a bus address such as
// DBUS_SESSION_BUS_ADDRESS holds; false where it names none. An abstract
// address starts with a NUL byte.
bool UnixSocketPath(const std::string& address, std::string& path);

struct BusCall {
    const char* destination;
    const char* path;
    const char* interface;
    const char* member;
    std::vector<std::string> arguments;  // each of type s
};

// A method call with `serial`, which the bus must not start a service for.
std::string MethodCallMessage(const BusCall& call, uint32_t serial);

enum class BusMessageType : uint8_t { Invalid = 0, MethodCall, MethodReturn, Error, Signal };

struct BusMessage {
    BusMessageType type = BusMessageType::Invalid;
    uint32_t replySerial = 0;
    std::string interface;
    std::string member;
    std::string signature;
    std::string body;
};

// The length of the whole message `bytes` starts with, once its fixed
// header is there; 0 before, or where it is no message the program reads.
size_t BusMessageLength(const std::string& bytes);
// The message of `length` bytes at the start of `bytes`.
BusMessage ReadBusMessage(const std::string& bytes, size_t length);

// Reads a body's values in turn; any value past its end, or of another
// shape, fails the reading from there on.
class BodyReader {
  public:
    explicit BodyReader(const std::string& body) : body_(body) {}
    bool ReadString(std::string& value);
    bool ReadBoolean(bool& value);
    // An a{sv}'s entries, each read by `entry` from its key and the
    // variant's signature, which must read the value itself.
    template <typename Entry>
    bool ReadDictionary(Entry entry);
    bool ReadSignature(std::string& value);
    bool ok() const { return ok_; }

  private:
    bool Align(size_t boundary);
    bool ReadUint32(uint32_t& value);
    const std::string& body_;
    size_t at_ = 0;
    bool ok_ = true;
};

template <typename Entry>
bool BodyReader::ReadDictionary(Entry entry) {
    uint32_t length = 0;
    if (!ReadUint32(length) || !Align(8)) {
        return false;
    }
    const size_t end = at_ + length;
    while (ok_ && at_ < end) {
        std::string key;
        std::string signature;
        if (!Align(8) || !ReadString(key) || !ReadSignature(signature) ||
            !entry(*this, key, signature)) {
            ok_ = false;
        }
    }
    return ok_;
}
