// SHA-256 with the system's own CNG: the provider and the hash object each
// held by an owner, so no path leaks either.
#include <windows.h>

#include <bcrypt.h>
#include <winternl.h>

#include "platform/platform.h"
#include "platform/win32/owners.h"

struct platform::Sha256::State {
    // Released in reverse order: the hash object before its provider.
    win32::UniqueAlgorithmProvider provider;
    win32::UniqueHashObject hash;
    // Systems differ on a finished hash (Wine takes more bytes): the seam
    // refuses it itself.
    bool finished = false;
};

namespace platform {

namespace {

// CNG answers in NTSTATUS; the seam speaks the system's error codes.
uint32_t errorOf(NTSTATUS status) { return static_cast<uint32_t>(::RtlNtStatusToDosError(status)); }

}  // namespace

void Sha256::release(State* state) { delete state; }

uint32_t startSha256(Sha256& hash) {
    Sha256 started(new Sha256::State);
    BCRYPT_ALG_HANDLE provider = nullptr;
    NTSTATUS status = ::BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(status)) return errorOf(status);
    started.state()->provider.reset(provider);
    BCRYPT_HASH_HANDLE object = nullptr;
    // No buffer of ours: the provider keeps the hash object's memory itself.
    status = ::BCryptCreateHash(provider, &object, nullptr, 0, nullptr, 0, 0);
    if (!BCRYPT_SUCCESS(status)) return errorOf(status);
    started.state()->hash.reset(object);
    hash = std::move(started);
    return 0;
}

uint32_t hashBytes(Sha256& hash, const uint8_t* data, uint32_t size) {
    if (hash.state() == nullptr || hash.state()->finished) return ERROR_INVALID_HANDLE;
    // CNG's signature is not const; it only reads the bytes.
    NTSTATUS status = ::BCryptHashData(hash.state()->hash.get(), const_cast<PUCHAR>(data), size, 0);
    return BCRYPT_SUCCESS(status) ? 0 : errorOf(status);
}

uint32_t finishSha256(Sha256& hash, Sha256Digest& digest) {
    if (hash.state() == nullptr || hash.state()->finished) return ERROR_INVALID_HANDLE;
    Sha256Digest value{};
    NTSTATUS status =
        ::BCryptFinishHash(hash.state()->hash.get(), value.data(), static_cast<ULONG>(value.size()), 0);
    if (!BCRYPT_SUCCESS(status)) return errorOf(status);
    hash.state()->finished = true;
    digest = value;
    return 0;
}

}  // namespace platform
