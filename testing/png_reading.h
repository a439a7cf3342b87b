#pragma once
// Reads back the PNG files the build writes (platform/raster/png.h), for the tests that check them:
// every chunk with its CRC, an 8-bit RGBA header, rows of filter 0. Needs zlib.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zigzo::testing {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

inline std::uint32_t be32(const std::vector<std::uint8_t>& b, size_t at) {
    return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 |
           std::uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}

// Reads back what a PNG reader needs of our files: the signature, every chunk with its CRC, the
// header of an 8-bit RGBA image and rows of filter 0. Fails the test on anything else.
inline Image decodePng(const std::vector<std::uint8_t>& png) {
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    Image image;
    std::vector<std::uint8_t> packed;
    bool ended = false;
    for (size_t at = 8; at < png.size() && !ended;) {
        const std::uint32_t length = be32(png, at);
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const std::uint8_t* data = png.data() + at + 8;
        EXPECT_EQ(crc32(0, png.data() + at + 4, length + 4), be32(png, at + 8 + length)) << type << " CRC";
        if (type == "IHDR") {
            image.width = static_cast<int>(be32(png, at + 8));
            image.height = static_cast<int>(be32(png, at + 12));
            EXPECT_EQ(std::vector<std::uint8_t>(data + 8, data + 13),
                      (std::vector<std::uint8_t>{8, 6, 0, 0, 0}));
        } else if (type == "IDAT") {
            packed.insert(packed.end(), data, data + length);
        } else {
            EXPECT_EQ(type, "IEND");
            ended = true;
        }
        at += 12 + length;
    }
    EXPECT_TRUE(ended);
    const size_t rowBytes = static_cast<size_t>(image.width) * 4;
    std::vector<std::uint8_t> raw((rowBytes + 1) * static_cast<size_t>(image.height));
    uLongf rawSize = static_cast<uLongf>(raw.size());
    EXPECT_EQ(uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
    EXPECT_EQ(rawSize, raw.size());
    for (int y = 0; y < image.height; ++y) {
        const auto row = raw.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * (rowBytes + 1));
        EXPECT_EQ(*row, 0) << "filter of row " << y;
        image.rgba.insert(image.rgba.end(), row + 1, row + 1 + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return image;
}

} // namespace zigzo::testing
