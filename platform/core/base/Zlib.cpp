/*
 * Inflates and deflates zlib streams held whole in memory, and tests bytes for a zlib header. Both
 * directions run the same loop: hand zlib the next piece of input and the free part of the output,
 * add up what it consumed and produced, and enlarge the output when it is full. The two counters
 * are the loop's only position, so the pointers are set anew from them on each pass and the output
 * may move when it grows.
 */
#include "platform/core/base/Zlib.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/SizeLimit.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace vek {
namespace {

// zlib's stream state with its owner: inflateEnd or deflateEnd runs however the call ends.
struct InflateEnd
{
    void operator()(z_stream* stream) const { inflateEnd(stream); }
};
struct DeflateEnd
{
    void operator()(z_stream* stream) const { deflateEnd(stream); }
};

// Adds zlib's own text in parentheses when the stream carries one, as in "Data decompression
// error: the compressed data is corrupt (incorrect data check)".
std::string zlibMessage(const std::string& what, const z_stream& stream)
{
    std::string message = "Data decompression error: " + what;
    if (stream.msg)
        message += std::string(" (") + stream.msg + ")";
    return message;
}

// zlib counts in uInt; feed it at most this many bytes per call.
constexpr std::size_t kChunk = std::numeric_limits<uInt>::max() / 2;

} // namespace

std::string inflateZlib(std::string_view compressed, std::size_t limit)
{
    z_stream stream{};
    int code = inflateInit(&stream);
    if (code != Z_OK)
        throw EZlibError(zlibMessage("cannot start", stream), code);
    // The stream lives on the stack, so the deleter frees only zlib's inner state. It takes over
    // after a successful start, as a failed one leaves nothing to end.
    std::unique_ptr<z_stream, InflateEnd> owner(&stream);

    std::string output;
    // Packets compress about four to eight times: start at four, and once that is full guess the
    // whole size from the share of the input used so far, so that the buffer grows once or
    // twice and not by small steps.
    output.resize(std::min(limit, std::max<std::size_t>(compressed.size() * 4, 4096)));
    std::size_t produced = 0;
    std::size_t consumed = 0;
    for (;;) {
        if (produced == output.size()) {
            if (output.size() >= limit) {
                std::string what = answerLimitText(limit);
                // The text follows a prefix in mid-sentence, so its first letter is lowered; the
                // arithmetic is right only for an upper-case ASCII letter.
                what[0] = static_cast<char>(what[0] - 'A' + 'a');
                throw EZlibError(zlibMessage(what, stream), Z_BUF_ERROR);
            }
            // With 500 of 1000 input bytes used and 4096 bytes produced, share is 2 and the
            // projected size 4096 * 2 * 1.05 = 8601. The extra five percent keeps a slightly low
            // guess from forcing another round.
            const double share = consumed > 0 ? static_cast<double>(compressed.size()) /
                                                    static_cast<double>(consumed)
                                              : 2.0;
            const auto projected = static_cast<std::size_t>(
                std::min(static_cast<double>(limit), static_cast<double>(produced) * share * 1.05));
            // Growing by at least half guarantees progress when the projection falls short; the
            // limit still caps it.
            output.resize(std::min(limit, std::max(projected, produced + produced / 2)));
        }
        const std::size_t inputNow = std::min(kChunk, compressed.size() - consumed);
        const std::size_t outputNow = std::min(kChunk, output.size() - produced);
        // The cast only serves zlib's non-const pointer type; inflate does not write to its input.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + consumed));
        stream.avail_in = static_cast<uInt>(inputNow);
        stream.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
        stream.avail_out = static_cast<uInt>(outputNow);
        code = inflate(&stream, Z_NO_FLUSH);
        consumed += inputNow - stream.avail_in;
        produced += outputNow - stream.avail_out;
        if (code == Z_STREAM_END)
            break;
        if (code == Z_BUF_ERROR) {
            // No progress: either the output is full (grow and go on) or the input is used up
            // before the stream's end (truncated).
            if (produced < output.size())
                throw EZlibError(zlibMessage("the compressed data is truncated", stream), code);
            continue;
        }
        if (code != Z_OK)
            throw EZlibError(zlibMessage(code == Z_DATA_ERROR  ? "the compressed data is corrupt"
                                         : code == Z_MEM_ERROR ? "out of memory"
                                                               : "inflate failed",
                                         stream),
                             code);
        // All input is used and zlib left output space free, so it holds nothing back and the
        // stream's end is missing. With the output full it may still have bytes pending, so the
        // loop goes on.
        if (consumed == compressed.size() && stream.avail_out > 0)
            throw EZlibError(zlibMessage("the compressed data is truncated", stream), Z_BUF_ERROR);
    }
    if (consumed != compressed.size())
        throw EZlibError(zlibMessage("bytes follow the end of the compressed data", stream),
                         Z_DATA_ERROR);
    output.resize(produced);
    return output;
}

std::string deflateZlib(std::string_view data, int level)
{
    z_stream stream{};
    int code = deflateInit(&stream, level);
    if (code != Z_OK)
        throw EZlibError(
            "Data compression error: cannot start (zlib code " + std::to_string(code) + ")", code);
    std::unique_ptr<z_stream, DeflateEnd> owner(&stream);
    std::string output;
    // The bound covers the first chunk only, with a small margin for the rest; if that is too
    // little, the loop doubles the buffer.
    output.resize(deflateBound(&stream, static_cast<uLong>(std::min(data.size(), kChunk))) +
                  data.size() / 1000 + 64);
    std::size_t produced = 0;
    std::size_t consumed = 0;
    for (;;) {
        if (produced == output.size())
            output.resize(output.size() * 2);
        const std::size_t inputNow = std::min(kChunk, data.size() - consumed);
        const std::size_t outputNow = std::min(kChunk, output.size() - produced);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
        stream.avail_in = static_cast<uInt>(inputNow);
        stream.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
        stream.avail_out = static_cast<uInt>(outputNow);
        // Z_FINISH may be given only when this call holds all the remaining input, and then on
        // each later call too. Empty data finishes on the first pass and still gives a valid
        // stream.
        const bool last = consumed + inputNow == data.size();
        code = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        consumed += inputNow - stream.avail_in;
        produced += outputNow - stream.avail_out;
        if (code == Z_STREAM_END)
            break;
        // Z_BUF_ERROR only says that this call made no progress; the next pass offers more room.
        if (code != Z_OK && code != Z_BUF_ERROR)
            throw EZlibError("Data compression error (zlib code " + std::to_string(code) + ")",
                             code);
    }
    output.resize(produced);
    return output;
}

bool looksLikeZlib(std::string_view bytes)
{
    if (bytes.size() < 2)
        return false;
    const auto cmf = static_cast<unsigned char>(bytes[0]);
    const auto flg = static_cast<unsigned char>(bytes[1]);
    // The low four bits name the deflate method, the high four the window size, and both bytes
    // read as one big-endian number must divide by 31: 0x78 0x9C is 30876 = 996 * 31.
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256u + flg) % 31u == 0;
}

} // namespace vek
