// Compares every target's identity-table outputs with the recorded expected
// outputs, byte for byte, NaN included: one test per output file.
//
// BLOCKDCT_IDENTITY_EXPECTED names the recorded file, BLOCKDCT_IDENTITY_OUTPUTS
// the folder of the targets' outputs (every *.bin there but inputs.bin).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable becomes an empty string, because a std::string must not be built from a
    // null pointer.
    return value ? value : "";
}

std::vector<char> contents(const std::string& file) {
    // A file that cannot be opened gives an empty vector, which the size checks in the test turn
    // into a failure.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> outputFiles() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(setting("BLOCKDCT_IDENTITY_OUTPUTS").c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // The length test keeps the subtraction from wrapping and leaves out a file named just
            // .bin.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0 && name != "inputs.bin")
                names.push_back(name.substr(0, name.size() - 4));
        }
        closedir(dir);
    }
    // readdir promises no order, so sorting keeps the order of the tests stable.
    std::sort(names.begin(), names.end());
    return names;
}

class IdentityTable : public testing::TestWithParam<std::string> {};

TEST_P(IdentityTable, SameBytesAsRecorded) {
    const std::vector<char> expected = contents(setting("BLOCKDCT_IDENTITY_EXPECTED"));
    const std::vector<char> got = contents(setting("BLOCKDCT_IDENTITY_OUTPUTS") + "/" + GetParam() + ".bin");
    // Without this, two missing files would both be empty and pass as equal.
    ASSERT_FALSE(expected.empty()) << "no recorded outputs";
    ASSERT_EQ(got.size(), expected.size()) << "missing or of the wrong size";
    int reported = 0;
    for (std::size_t k = 0; k < got.size() / 8 && reported < 3; ++k) {
        // Compares bits, since NaN never equals itself and -0.0 equals 0.0 as doubles.
        if (std::memcmp(&got[8 * k], &expected[8 * k], 8) == 0) continue;
        std::uint64_t value, wanted;
        std::memcpy(&value, &got[8 * k], 8);
        std::memcpy(&wanted, &expected[8 * k], 8);
        // Each block has 128 outputs, 64 forward then 64 inverse: k = 200 is block 1, inverse
        // output 8.
        ADD_FAILURE() << "block " << k / 128 << ", " << ((k % 128) < 64 ? "forward" : "inverse") << " output "
                      << k % 64 << ": bits " << std::hex << value << ", expected " << wanted;
        ++reported;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, IdentityTable, testing::ValuesIn(outputFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             // googletest does not allow hyphens in test names. Two files that
                             // differ only in - and _ would get the same name.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
