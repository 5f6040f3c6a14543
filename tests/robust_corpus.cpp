// Replays every file of the fuzz seed corpus (fuzz/corpus/mesh and
// fuzz/corpus/bitmap), which also holds every input a fuzz run has found,
// through the same checks the harnesses apply, so a fixed fault stays fixed.
#include "input_checks.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> corpusFiles(const char* area) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VELUNDA_CORPUS_DIR) + "/" + area)) {
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
    return files;
}

TEST(FuzzCorpus, EveryMeshInputLoadsOrFailsCleanly) {
    std::vector<std::string> files = corpusFiles("mesh");
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) EXPECT_EQ(inputcheck::checkMeshFile(file), "") << file;
}

TEST(FuzzCorpus, EveryBitmapInputLoadsOrFailsCleanly) {
    std::vector<std::string> files = corpusFiles("bitmap");
    ASSERT_FALSE(files.empty());
    ASSERT_TRUE(inputcheck::prepareLayerScratch(testsupport::scratchFolder()));
    for (const std::string& file : files) {
        std::vector<unsigned char> bytes = inputcheck::readFile(file);
        EXPECT_EQ(inputcheck::checkLayerBuilds(testsupport::scratchFolder(), bytes.data(), bytes.size()), "") << file;
    }
}

}  // namespace
