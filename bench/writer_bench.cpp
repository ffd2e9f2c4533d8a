// Per-byte cost of the passes over the text: the fingerprint, the text
// block's encryption and its base64 lines, each alone and with the fastest
// call the crypto library offers, next to the library's own filters.
#include <benchmark/benchmark.h>

#include <string>

// Times hashing, encryption and base64 encoding over the same random text, so that their
// throughputs can be compared at equal sizes. Each benchmark takes its input from Text, repeats
// one full pass in the state loop and ends with CountBytes, which turns the timing into bytes per
// second. The project's passes reuse one output buffer, while the library filter chains build a
// new string on each pass. The macro has to stand before the md5.h include, because Crypto++ keeps
// MD5 in its Weak namespace.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/aes.h>
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/md5.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>

#include "crypt/base64_lines.h"
#include "crypt/text_cipher.h"

namespace {

const uint8_t kKey[kMessageKeySize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint8_t kIv[kIvSize] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

// Keeps one text and refills it only when the size changes, so repeated runs at one size don't pay
// for new random bytes. A call with another size overwrites the text behind earlier references.
const STLString& Text(size_t size) {
    static STLString text;
    if (text.size() != size) {
        text.assign(size, '\0');
        CryptoPP::AutoSeededRandomPool rng;
        rng.GenerateBlock(reinterpret_cast<CryptoPP::byte*>(&text[0]), size);
    }
    return text;
}

const uint8_t* Bytes(const STLString& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

void CountBytes(benchmark::State& state) {
    // Called after the loop, when the iteration count is final: 100 passes over 65536 bytes report
    // 6553600.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void Md5(benchmark::State& state) {
    const STLString& text = Text(state.range(0));
    CryptoPP::byte digest[CryptoPP::Weak::MD5::DIGESTSIZE];
    for (auto _ : state) {
        CryptoPP::Weak::MD5().CalculateDigest(digest, Bytes(text), text.size());
        // Makes the digest count as used, so the compiler can't drop the work being timed.
        benchmark::DoNotOptimize(digest);
    }
    CountBytes(state);
}

void AesCbc(benchmark::State& state) {
    const STLString& text = Text(state.range(0));
    STLString out(text.size(), '\0');
    for (auto _ : state) {
        // Built anew on each pass, so the chain starts from kIv again and the timing includes the
        // key setup.
        CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption mode(kKey, sizeof kKey, kIv);
        // CBC takes whole blocks, so the length is rounded down: 1000 bytes would become 992. The
        // registered sizes are multiples of 16 and lose nothing.
        mode.ProcessData(reinterpret_cast<CryptoPP::byte*>(&out[0]), Bytes(text), text.size() / 16 * 16);
        benchmark::DoNotOptimize(out.data());
    }
    CountBytes(state);
}

// An output buffer whose pages are already in place, so that the timing
// holds the encoding alone.
STLString TouchedBuffer(size_t size) {
    STLString buffer(size, '\0');
    buffer.clear();
    return buffer;
}

void Base64Lines(benchmark::State& state) {
    const STLString& text = Text(state.range(0));
    STLString out = TouchedBuffer(Base64LinesSize(text.size()));
    for (auto _ : state) {
        // The encoder appends, so without this the output would grow with each pass.
        out.clear();
        AppendBase64Lines(Bytes(text), text.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    CountBytes(state);
}

void TextBlock(benchmark::State& state) {
    const STLString& text = Text(state.range(0));
    STLString out = TouchedBuffer(Base64LinesSize(text.size()));
    for (auto _ : state) {
        out.clear();
        AppendTextBlock(text, kKey, kIv, out);
        benchmark::DoNotOptimize(out.data());
    }
    CountBytes(state);
}

void LibraryBase64Encoder(benchmark::State& state) {
    const STLString& text = Text(state.range(0));
    for (auto _ : state) {
        std::string out;
        // With true the source pumps the whole text through during construction. The chain owns
        // the filters made with new and deletes them.
        CryptoPP::StringSource(text, true,
                               new CryptoPP::Base64Encoder(new CryptoPP::StringSink(out), true, 72));
        benchmark::DoNotOptimize(out.data());
    }
    CountBytes(state);
}

void LibraryCtsFilter(benchmark::State& state) {
    const STLString& text = Text(state.range(0));
    for (auto _ : state) {
        std::string out;
        // The filter refers to this mode object, which therefore has to outlive the source below.
        CryptoPP::CBC_CTS_Mode<CryptoPP::AES>::Encryption mode(kKey, sizeof kKey, kIv);
        CryptoPP::StringSource(text, true,
                               new CryptoPP::StreamTransformationFilter(mode, new CryptoPP::StringSink(out)));
        benchmark::DoNotOptimize(out.data());
    }
    CountBytes(state);
}

// 1 KiB, 64 KiB, 16 MiB; the 256 MiB of the whole-program comparison only
// on request, through --benchmark_filter=/268435456.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t size : {int64_t{1} << 10, int64_t{64} << 10, int64_t{16} << 20, int64_t{256} << 20})
        b->Arg(size);
}

BENCHMARK(Md5)->Apply(Sizes);
BENCHMARK(AesCbc)->Apply(Sizes);
BENCHMARK(Base64Lines)->Apply(Sizes);
BENCHMARK(TextBlock)->Apply(Sizes);
// These sizes are also in Sizes, so each library result has a counterpart at 65536 and 16777216
// bytes.
BENCHMARK(LibraryBase64Encoder)->Arg(64 << 10)->Arg(16 << 20);
BENCHMARK(LibraryCtsFilter)->Arg(64 << 10)->Arg(16 << 20);

}  // namespace
