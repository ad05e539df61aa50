#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vek {

/// The most bytes inflateZlib gives by default: a bound against a small answer that would
/// inflate to more than the process can hold.
inline constexpr std::size_t kZlibInflateLimit = std::size_t{1} << 30;

/// Inflates compressed, one whole zlib-format stream (RFC 1950: header, deflate data, Adler-32
/// check), into a buffer that grows as needed. Damaged or truncated data, bytes after the
/// stream's end, or more than limit inflated bytes throw EZlibError; no partial result is given.
std::string inflateZlib(std::string_view compressed, std::size_t limit = kZlibInflateLimit);

/// Deflates data into one zlib-format stream (level 0 to 9, -1 for zlib's default).
std::string deflateZlib(std::string_view data, int level = -1);

/// Whether bytes start with a zlib-format header (deflate method, valid check bits).
bool looksLikeZlib(std::string_view bytes);

} // namespace vek
