// Replays every input of the import fuzz corpus (fuzz/corpus/import, which
// also holds every input a fuzz run has found) through the import's steps
// and the checks the harness applies, so a fixed fault stays fixed: each
// import fails with a reason (Assimp's own crashes on a broken file among
// them) or writes a mesh that reads back whole.
#include "import_checks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ImportCorpus, EveryInputImportsOrFailsWithAReason) {
    std::string pattern = (fs::temp_directory_path() / "velunda-import-corpus-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string meshPath = pattern + "/testobj.msh";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(VELUNDA_IMPORT_CORPUS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string failure;
        EXPECT_EQ(importcheck::checkImportGuarded(bytes.data(), bytes.size(), meshPath, &failure), "") << entry.path();
        ++files;
    }
    EXPECT_GT(files, 0);
    fs::remove_all(pattern);
}

}  // namespace
