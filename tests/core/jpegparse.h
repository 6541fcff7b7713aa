// A small marker-level reader of JPEG files, for checking what the encoder wrote.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace jrtest {

struct Segment {
    uint8_t marker;               // the byte after FF
    std::vector<uint8_t> payload; // without the length field
};

inline std::vector<Segment> parseSegments(const std::vector<uint8_t>& f) {
    std::vector<Segment> out;
    std::size_t i = 0;
    auto need = [&](std::size_t n) {
        if (i + n > f.size())
            throw std::runtime_error("truncated JPEG");
    };
    need(2);
    if (f[0] != 0xFF || f[1] != 0xD8)
        throw std::runtime_error("no SOI");
    out.push_back({0xD8, {}});
    i = 2;
    while (i < f.size()) {
        need(2);
        if (f[i] != 0xFF)
            throw std::runtime_error("expected a marker");
        const uint8_t m = f[i + 1];
        i += 2;
        if (m == 0xD9) {
            out.push_back({m, {}});
            // A file holds one picture and nothing after it: a leftover tail is a fault.
            if (i != f.size())
                throw std::runtime_error("bytes after EOI");
            return out;
        }
        need(2);
        const std::size_t len = (f[i] << 8) | f[i + 1];
        need(len);
        out.push_back({m, std::vector<uint8_t>(f.begin() + i + 2, f.begin() + i + len)});
        i += len;
        if (m == 0xDA) { // skip entropy-coded data up to the next marker that is not RST or FF00
            while (i + 1 < f.size() &&
                   !(f[i] == 0xFF && f[i + 1] != 0x00 && !(f[i + 1] >= 0xD0 && f[i + 1] <= 0xD7)))
                ++i;
        }
    }
    throw std::runtime_error("no EOI");
}

struct Frame {
    uint8_t marker = 0;
    int precision = 0, width = 0, height = 0;
    struct Component {
        int id, h, v, table;
    };
    std::vector<Component> components;
};

inline Frame frameOf(const std::vector<Segment>& segments) {
    for (const auto& s : segments) {
        if (s.marker >= 0xC0 && s.marker <= 0xC2) {
            Frame fr;
            fr.marker = s.marker;
            const auto& p = s.payload;
            fr.precision = p[0];
            fr.height = (p[1] << 8) | p[2];
            fr.width = (p[3] << 8) | p[4];
            for (int c = 0; c < p[5]; ++c)
                fr.components.push_back(
                    {p[6 + 3 * c], p[7 + 3 * c] >> 4, p[7 + 3 * c] & 15, p[8 + 3 * c]});
            return fr;
        }
    }
    throw std::runtime_error("no frame header");
}

} // namespace jrtest
