#pragma once

#include <cstddef>

namespace kelvoy {

// MD5 from the system's fastest implementation: OpenSSL's EVP on Linux, CNG
// (bcrypt) on Windows, so the Windows executable needs no extra DLL. A failure
// is reported, never hidden: after one, the digest is not to be used. One
// owner, one thread.
class SystemMd5 {
public:
    SystemMd5();
    ~SystemMd5();

    // False when the implementation could not be set up.
    bool IsValid() const { return context_ != nullptr; }
    // False when the bytes could not be added.
    bool Add(const void *data, std::size_t size);
    // The 16-byte digest into out; false when it could not be computed. Once.
    bool Finish(unsigned char (&out)[16]);

    SystemMd5(const SystemMd5 &) = delete;
    SystemMd5 &operator=(const SystemMd5 &) = delete;

private:
    void *context_ = nullptr;
#ifdef _WIN32
    void *algorithm_ = nullptr;
#endif
};

} // namespace kelvoy
