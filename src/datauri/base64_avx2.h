// The AVX2 half of the Base64 encoder (base64.cpp chooses it at run time).
// Built only for x86-64 outside Windows: MinGW-w64's GCC cannot align the
// stack for the 32-byte registers that its spills need.
#pragma once

#include <cstddef>

#if defined(__x86_64__) && !defined(_WIN32)
#define TAVREL_BASE64_AVX2 1
#endif

namespace tavrel::datauri {

#ifdef TAVREL_BASE64_AVX2
// Encodes whole groups of 24 bytes from `in` to 32 characters each at `out`
// while more than 24 bytes are left to read (each step reads 28); returns the
// number of bytes encoded, a multiple of 24, leaving the rest to the scalar
// encoder. Needs a processor with AVX2.
std::size_t base64_encode_avx2(const unsigned char* in, std::size_t size, char* out);
#endif

}  // namespace tavrel::datauri
