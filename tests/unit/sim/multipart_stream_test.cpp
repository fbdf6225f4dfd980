/*
 * Tests MultipartStream, which reads a multipart/form-data body fed in arbitrary pieces. For each
 * part it keeps the head, the byte count and the SHA-256 of the data, and it records the closing
 * delimiter as the tail. The Feed helper splits a body at the given offsets, calls Finish and
 * collects parts, closed state, error and tail, so a piecewise read can be compared with the
 * whole. Broken bodies must end with a named error and closed false.
 */
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <random>

#include "sim/http/multipart_stream.h"

namespace {

const std::string kBoundary = "---------------------------7db271142b04f2";

// Lowercase hex of the SHA-256, two characters per byte, to compare with the stream's hash.
std::string Sha256Hex(const std::string& data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    std::string hex;
    // Two hex digits and the terminator that snprintf writes.
    char pair[3];
    for (unsigned char b : digest) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

std::string PartHead(const std::string& fileName)
{
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
}

// The firmware dialog's body: part head, the file, tail.
std::string UploadBody(const std::string& file, const std::string& fileName = "/tmp/fw 1.bin")
{
    return PartHead(fileName) + file + "\r\n--" + kBoundary + "--\r\n";
}

// What a stream reports after Finish.
struct Read {
    std::vector<MultipartPart> parts;
    bool closed;
    std::string error;
    std::string tail;
};

// cuts must be ascending offsets into body. Each piece runs from the previous cut to this one, and
// a last piece runs from the final cut to the end. Equal cuts therefore feed empty pieces.
Read Feed(const std::string& body, const std::vector<size_t>& cuts)
{
    MultipartStream stream(kBoundary);
    size_t at = 0;
    for (size_t cut : cuts) {
        stream.Feed(std::string_view(body).substr(at, cut - at));
        at = cut;
    }
    stream.Feed(std::string_view(body).substr(at));
    stream.Finish();
    return {stream.Parts(), stream.Closed(), stream.Error(), stream.Tail()};
}

// The file holds what looks like the start of a delimiter, so a piece that ends inside one
// must be held back and given out again when the next piece shows it was data.
TEST(MultipartStream, EveryCutOfTheBodyReadsTheSame)
{
    // CR LF, "--" and the first 10 boundary characters, then a trailing "-" and CR, are each a
    // possible start of the delimiter inside the data.
    const std::string file = std::string("ab\r\n--") + kBoundary.substr(0, 10) + "cd\r\n-\r";
    const std::string body = UploadBody(file);
    // Every first cut is paired with second cuts 7 bytes apart, starting at the first cut itself,
    // so empty pieces and cuts at both ends are covered.
    for (size_t cut = 0; cut <= body.size(); ++cut) {
        for (size_t second = cut; second <= body.size(); second += 7) {
            const Read r = Feed(body, {cut, second});
            ASSERT_EQ(r.parts.size(), 1u) << cut << "," << second;
            EXPECT_EQ(r.parts[0].head, PartHead("/tmp/fw 1.bin"));
            EXPECT_EQ(r.parts[0].bytes, file.size()) << cut << "," << second;
            EXPECT_EQ(r.parts[0].sha256, Sha256Hex(file)) << cut << "," << second;
            EXPECT_TRUE(r.closed);
            // The tail begins with the CR LF before the closing delimiter; that CR LF is not
            // counted in the file's bytes.
            EXPECT_EQ(r.tail, "\r\n--" + kBoundary + "--\r\n");
            EXPECT_EQ(r.error, "");
        }
    }
}

TEST(MultipartStream, LargeFileInUnevenPiecesKeepsNothingButItsHash)
{
    // A fixed seed makes the file and the cut points the same on every run.
    std::mt19937 random(5);
    std::string file(3 * 1024 * 1024 + 17, '\0');
    for (char& c : file)
        c = static_cast<char>(random());
    const std::string body = UploadBody(file, "C:\\fw\\cam.bin");
    std::vector<size_t> cuts;
    // Pieces run from 1 to 307200 bytes, so many of them end inside the data and some inside the
    // delimiter.
    for (size_t at = 1; at < body.size(); at += 1 + random() % (300 * 1024))
        cuts.push_back(at);
    const Read r = Feed(body, cuts);
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].fileName, "C:\\fw\\cam.bin");
    EXPECT_EQ(r.parts[0].name, "file");
    EXPECT_EQ(r.parts[0].contentType, "application/octet-stream");
    EXPECT_EQ(r.parts[0].bytes, file.size());
    EXPECT_EQ(r.parts[0].sha256, Sha256Hex(file));
}

TEST(MultipartStream, BrokenBodiesAreNamed)
{
    const std::string delimiter = "--" + kBoundary;
    struct Case {
        const char* what;
        std::string body;
        const char* error;
        size_t parts;
    };
    // A delimiter not preceded by CR LF counts as data, so the part never ends. A head 10 bytes
    // over kMaxPartHeadBytes exceeds the limit.
    const Case cases[] = {
        {"no closing delimiter", PartHead("a") + "data", "the body ended inside a part", 1},
        {"closing delimiter without CR LF before it", PartHead("a") + "data" + delimiter + "--",
         "the body ended inside a part", 1},
        {"no boundary at all", "just bytes", "no boundary in the body", 0},
        {"junk after the boundary", delimiter + "xx\r\n\r\n", "the boundary line does not end with CR LF", 0},
        {"a part head without end", delimiter + "\r\n" + std::string(kMaxPartHeadBytes + 10, 'h'),
         "a part head longer than 16384 bytes", 0},
        {"a body cut after a boundary", delimiter + "\r\n", "the body ended after a boundary", 0},
    };
    for (const Case& c : cases) {
        const Read r = Feed(c.body, {});
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.parts.size(), c.parts) << c.what;
        EXPECT_FALSE(r.closed) << c.what;
    }
    // Two parts, a field and then the file: both heads kept, the file found by its name.
    const std::string two = delimiter + "\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\n0\r\n" +
                            PartHead("b.bin") + "1234\r\n" + delimiter + "--";
    MultipartStream stream(kBoundary);
    stream.Feed(two);
    stream.Finish();
    EXPECT_TRUE(stream.Closed());
    EXPECT_EQ(stream.PartCount(), 2u);
    ASSERT_NE(stream.FilePart(), nullptr);
    EXPECT_EQ(stream.FilePart()->bytes, 4u);
    // The field's value "0" is one byte; the CR LF before the next delimiter is not part of it.
    EXPECT_EQ(stream.Parts()[0].bytes, 1u);
    EXPECT_EQ(stream.Tail(), "\r\n" + delimiter + "--");
}

}  // namespace
