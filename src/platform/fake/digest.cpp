// SHA-256 in the fake world: OpenSSL's libcrypto stands in for the system's
// CNG, each computation counted as an open handle until it is released.
#include <openssl/evp.h>

#include <memory>

#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Call;
using fake::Guard;
using fake::world;

namespace {

constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorNotEnoughMemory = 8;

// Lets a unique_ptr free the OpenSSL digest context with EVP_MD_CTX_free.
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

// The state behind a Sha256 handle: a context made on construction, which is null if allocation
// failed, and whether finishSha256 has consumed it.
struct platform::Sha256::State {
    std::unique_ptr<EVP_MD_CTX, ContextFree> context{EVP_MD_CTX_new()};
    bool finished = false;
};

namespace platform {

// Balances the hashesAlive count raised in startSha256, so a test can check that every hash was
// released.
void Sha256::release(State* state) {
    Guard guard(world().lock);
    delete state;
    --world().hashesAlive;
}

uint32_t startSha256(Sha256& hash) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::StartSha256, error)) return error;
    ++world().hashesAlive;
    Sha256 started(new Sha256::State);
    EVP_MD_CTX* context = started.state()->context.get();
    // A failed allocation or initialisation returns before `hash` is assigned, so the caller's
    // hash is left as it was.
    if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
        return kErrorNotEnoughMemory;
    hash = std::move(started);
    return 0;
}

uint32_t hashBytes(Sha256& hash, const uint8_t* data, uint32_t size) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::HashBytes, error)) return error;
    // A hash with no state, or one already finished, is refused; bytesHashed counts only the bytes
    // the digest took in.
    if (hash.state() == nullptr || hash.state()->finished) return kErrorInvalidHandle;
    if (EVP_DigestUpdate(hash.state()->context.get(), data, size) != 1) return kErrorNotEnoughMemory;
    world().bytesHashed += size;
    return 0;
}

uint32_t finishSha256(Sha256& hash, Sha256Digest& digest) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::FinishSha256, error)) return error;
    if (hash.state() == nullptr || hash.state()->finished) return kErrorInvalidHandle;
    unsigned int length = 0;
    Sha256Digest finished{};
    if (EVP_DigestFinal_ex(hash.state()->context.get(), finished.data(), &length) != 1 ||
        length != kSha256Bytes)
        return kErrorNotEnoughMemory;
    // The hash is marked finished only after a digest of the full length, so a failed finish
    // leaves `digest` untouched, and any later call on this hash gets kErrorInvalidHandle.
    hash.state()->finished = true;
    digest = finished;
    return 0;
}

}  // namespace platform
