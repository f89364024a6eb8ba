#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvoy {

// MD5 (RFC 1321) of several independent byte streams at once: a group of 8
// lanes, each lane one stream, hashed together in the 32-bit elements of
// 256-bit vectors on one core when the CPU has AVX2 (with AVX-512VL's
// instructions where it has them), one lane after another with the scalar
// code otherwise. The digests are the same either way.
//
// A lane's whole state is an Md5LaneState: small and copyable, so an owner can
// rotate more streams than lanes through a group (Save one, Load another).
// Nothing is allocated while hashing; a group holds its lanes' states only.
//
// Any thread; a group, like a lane state, has one owner and is used by one
// thread at a time. The free functions keep no state of their own.

// The running MD5 of one stream: the four chaining words, the count of bytes
// added so far, and the bytes past the last whole 64-byte block (count % 64 of
// them, at the start of tail).
struct Md5LaneState {
    std::uint32_t words[4];
    std::uint64_t count;
    unsigned char tail[64];
};

// A stream's next bytes for one lane; size 0 leaves the lane as it is.
struct Md5Span {
    const unsigned char *data = nullptr;
    std::size_t size = 0;
};

// How a group hashes blocks: Avx2 on 256-bit vectors; Avx512 on the same
// vectors with AVX-512VL's instructions, which need fewer of them per step. A
// group asked for a kernel the CPU lacks uses the best one it has below it.
enum class Md5Kernel { Scalar, Avx2, Avx512 };

// True when the CPU and the operating system run that code (the system saves
// the vector registers). Checked once.
bool HasAvx2Md5();
bool HasAvx512Md5();

// The fastest kernel HasAvx2Md5() and HasAvx512Md5() allow.
Md5Kernel BestMd5Kernel();

// The kernel's name in logs: "scalar", "avx2" or "avx512".
const char *Md5KernelName(Md5Kernel kernel);

// The state of an empty stream.
Md5LaneState Md5LaneStart();

// Adds size bytes to one stream with the scalar code.
void Md5LaneAdd(Md5LaneState &state, const unsigned char *data, std::size_t size);

// The 16-byte digest of the bytes added to state. The state is left as it
// was: more bytes may still be added, for a digest of the longer stream.
void Md5LaneDigest(const Md5LaneState &state, unsigned char (&digest)[16]);

class Md5LaneGroup {
public:
    static constexpr int kLanes = 8;

    // Every lane starts empty.
    explicit Md5LaneGroup(Md5Kernel kernel = BestMd5Kernel());

    // The kernel in use.
    Md5Kernel Kernel() const { return kernel_; }

    // Adds in[lane] to each lane's stream; lanes may be given different sizes,
    // and any of them none. The lanes' blocks go through the vector kernel
    // together (a block completed from the bytes a lane kept last time among
    // them) until fewer than 3 lanes (2 with Avx512) have blocks left; those
    // are finished one lane at a time with the scalar code. The bytes past a
    // lane's last whole block stay in its state. Full speed therefore needs
    // all lanes given large pieces in the same call.
    void Update(const Md5Span (&in)[kLanes]);

    // The digest of lane lane's stream; the lane then starts an empty stream.
    void Finish(int lane, unsigned char (&digest)[16]);

    // Lane lane's state, to be given back to Load, in this group or another
    // of any kernel.
    Md5LaneState Save(int lane) const { return lanes_[lane]; }
    void Load(int lane, const Md5LaneState &state) { lanes_[lane] = state; }

private:
    Md5Kernel kernel_;
    Md5LaneState lanes_[kLanes];
};

} // namespace kelvoy
