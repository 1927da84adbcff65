// RFC 1321 section 3.4's auxiliary functions, rotation and step, written once for any word type:
// XMD5's members F..II are these over uint32_t, and the kernels' steps (Md5KernelBody.h) these
// over their words. Each function is written in the form the kernels were tuned with (the same
// function as the RFC's, for every input). Internal linkage, as in Md5KernelBody.h: a build made
// with wider instructions must not leak an instance of them into the other one.
#pragma once

#include <cstdint>

namespace {
namespace md5 {

// (x & y) | (~x & z): y where x has a bit, z elsewhere.
template <class W>
constexpr W F(W x, W y, W z) {
  return ((y ^ z) & x) ^ z;
}
template <class W>
constexpr W G(W x, W y, W z) {
  return (x & z) | (y & ~z);
}
// x ^ y ^ z, with the two terms that do not wait for the previous step first.
template <class W>
constexpr W H(W x, W y, W z) {
  return (y ^ z) ^ x;
}
template <class W>
constexpr W I(W x, W y, W z) {
  return y ^ (x | ~z);
}
// A 32-bit left rotation by 0..31 bits.
template <class W>
constexpr W RotateLeft(W x, uint32_t n) {
  return (x << (n & 31)) | (x >> ((32 - n) & 31));
}
// A step, b + RotateLeft(a + f(b, c, d) + x + t, s), with a + x + t given as `early`: it does not
// depend on b, so the kernels sum it first and only the last operations wait for the previous
// step.
template <auto f, class W>
constexpr W Step(W early, W b, W c, W d, uint32_t s) {
  return b + RotateLeft(early + f(b, c, d), s);
}

}  // namespace md5
}  // namespace
