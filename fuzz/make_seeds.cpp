// SPDX-License-Identifier: MIT
// Writes the fuzz targets' seed corpora: make_seeds DIR fills DIR/storage, DIR/reader and
// DIR/whole_path with the test documents (builder documents and the Works fixtures) in the form
// each target reads. The compound files of the fixture folders themselves are not copied: the
// fuzz script hands their folders to the targets as corpora as they are.
//
// The reader target's inputs start with their choices (see reader_fuzzer.cpp); besides the
// plain one, every document gets a few scripted runs: small and odd capacities, a sub-stream
// opened part-way, objects read between fills.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/test_documents.h"

namespace {

namespace fs = std::filesystem;
using tarn::testing::TestDocument;

std::string fileNameOf(const std::string& name) {
    std::string out;
    for (char ch : name) out += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '-';
    return out;
}

bool write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Choices for the reader target, after flags, object number, split and fault (5 bytes).
const std::vector<std::vector<uint8_t>> kScripts = {
    {},
    {0, 2, 0, 3, 0, 100, 0, 255},           // capacities: minimum, a little more, and large
    {1, 0, 0, 2, 2, 0, 1, 0x34, 0x12, 0},   // a formatted header first, objects, a refused capacity
    {9, 2, 5, 0, 0, 2, 6, 0, 13, 0, 0, 0},  // a raw header, then a raw footer part-way
    {0, 0, 2, 3, 2, 2, 0, 2, 1, 0},         // objects read, sought and told between fills
};

std::vector<uint8_t> readerInput(const TestDocument& document, const std::vector<uint8_t>& script, uint8_t faultFlags,
                                 uint8_t fault) {
    std::vector<uint8_t> stream;
    uint8_t flags = faultFlags;
    for (const char* name : {"MN0", "CONTENTS"}) {
        auto found = document.memory.streams.find(name);
        if (found == document.memory.streams.end()) continue;
        stream = found->second;
        if (std::string(name) == "CONTENTS") flags |= 1;
        break;
    }
    // A storage object's sub-stream travels after the document stream.
    uint8_t number = 0;
    const size_t split = stream.size();
    for (const auto& [name, bytes] : document.memory.streams) {
        if (name.rfind("DoduzozObject", 0) != 0 || split > 0xFFFF) continue;
        number = static_cast<uint8_t>(std::stoi(name.substr(13)));
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        flags |= 2;
        break;
    }
    std::vector<uint8_t> choices = {flags, number, static_cast<uint8_t>(split), static_cast<uint8_t>(split >> 8), fault};
    choices.insert(choices.end(), script.begin(), script.end());
    std::vector<uint8_t> input = {static_cast<uint8_t>(choices.size())};
    input.insert(input.end(), choices.begin(), choices.end());
    input.insert(input.end(), stream.begin(), stream.end());
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* target : {"storage", "reader", "whole_path"}) fs::create_directories(root / target);

    std::vector<TestDocument> documents = tarn::testing::builtDocuments();
    size_t written = 0;
    for (const TestDocument& d : documents) {
        const std::string name = "built-" + fileNameOf(d.name);
        if (!write(root / "storage" / (name + ".cfb"), d.compoundFile) ||
            !write(root / "whole_path" / (name + ".cfb"), d.compoundFile))
            return 1;
        written += 2;
    }
    for (const TestDocument& d : tarn::testing::fixtureDocuments())
        if (d.isWorksDocument) documents.push_back(d);
    for (const TestDocument& d : documents) {
        for (size_t s = 0; s < kScripts.size(); ++s) {
            const std::string name = fileNameOf(d.name) + "-script" + std::to_string(s);
            if (!write(root / "reader" / (name + ".bin"), readerInput(d, kScripts[s], 0, 0))) return 1;
            ++written;
        }
        // The plain run with a fault: the 5th read fails, the 3rd seek fails, the 2nd
        // allocation is refused.
        const std::pair<uint8_t, uint8_t> faults[] = {{2 << 2, 5}, {1 << 2, 3}, {16, 2}};
        for (const auto& [faultFlags, number] : faults) {
            const std::string name = fileNameOf(d.name) + "-fault" + std::to_string(faultFlags) + "-" + std::to_string(number);
            if (!write(root / "reader" / (name + ".bin"), readerInput(d, {}, faultFlags, number))) return 1;
            ++written;
        }
    }
    std::printf("make_seeds: %zu seeds in %s\n", written, root.c_str());
    return 0;
}
