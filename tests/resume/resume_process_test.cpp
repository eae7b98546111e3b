// Saved battles loaded in a new process go on with the checksums of the run that never stopped: the
// demo battle saved at every tenth step, and a battle of 1,000 creatures a side saved in the middle
// of the fight. Each run is a resume_runner process of its own, so nothing the first process holds
// in memory (templates, interned strings, counters, addresses) can carry a resumed run along.
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

using Checksums = std::map<uint32_t, uint32_t>;

// The demo content in the working folder; with a creature count, the step benchmark's battle of that
// many creatures in its place.
void WriteContent(int creatures = 0) {
    fs::copy(fs::path(QM_SOURCE_DIR) / "content", ".", fs::copy_options::recursive);
    if (creatures == 0) return;
    const std::string make = "python3 \"" + std::string(QM_SOURCE_DIR) +
                             "/tools/make-demo-battle\" --creatures " + std::to_string(creatures) +
                             " --content . >make.txt 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << test::ReadFile("make.txt");
}

// One runner process in the working folder; the checksums of the steps it played, by step.
Checksums Play(const std::string& scenario, uint32_t lastStep, uint32_t saveEvery) {
    const std::string command = "\"" + std::string(QM_BIN_DIR) + "/resume_runner\" . \"" + scenario + "\" " +
                                std::to_string(lastStep) + " " + std::to_string(saveEvery) +
                                " checksums.txt 2>runner.txt";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << scenario << ": " << test::ReadFile("runner.txt");
    Checksums checksums;
    std::ifstream in("checksums.txt");
    for (uint32_t step = 0, checksum = 0; in >> step >> checksum;)
        checksums[step] = checksum;
    return checksums;
}

// Each save loaded in a new process: every step after it has the uninterrupted run's checksum.
void ExpectSavesResume(const Checksums& straight, const std::vector<uint32_t>& saves, uint32_t lastStep) {
    for (const uint32_t saveAt : saves) {
        SCOPED_TRACE(testing::Message() << "saved at step " << saveAt);
        ASSERT_TRUE(fs::exists("appdata/qv/Saves/Battle" + std::to_string(saveAt) + ".twksav"));
        const Checksums resumed = Play("Saves/Battle" + std::to_string(saveAt) + ".twksav", lastStep, 0);
        ASSERT_FALSE(resumed.empty());
        EXPECT_EQ(resumed.begin()->first, saveAt + 1);
        for (const auto& [step, checksum] : resumed) {
            ASSERT_TRUE(straight.count(step)) << step;
            if (checksum != straight.at(step)) {
                ADD_FAILURE() << "the checksums part at step " << step;
                break;
            }
        }
        EXPECT_EQ(resumed.rbegin()->first, lastStep);
    }
}

// The demo battle (200 creatures a side) through its march, the meeting of the fronts and the
// first deaths and corpses.
TEST(ResumeProcess, TheDemoBattleSavedAtEveryTenthStepResumesExactly) {
    test::ScopedTempFolder folder;
    WriteContent();
    constexpr uint32_t lastStep = 180;
    const Checksums straight = Play("DemoBattle.twkscn", lastStep, 10);
    ASSERT_EQ(straight.size(), lastStep);
    std::vector<uint32_t> saves;
    for (uint32_t step = 10; step < lastStep; step += 10)
        saves.push_back(step);
    ExpectSavesResume(straight, saves, lastStep);
}

// 1,000 creatures a side in reach of each other from the first step: saved while the fronts fight,
// creatures die and corpses lie and fade.
TEST(ResumeProcess, ABattleOfAThousandASideSavedMidBattleResumesExactly) {
    test::ScopedTempFolder folder;
    WriteContent(2000);
    constexpr uint32_t lastStep = 160;
    const Checksums straight = Play("DemoBattle.twkscn", lastStep, 50);
    ASSERT_EQ(straight.size(), lastStep);
    ExpectSavesResume(straight, {50, 100, 150}, lastStep);
}

} // namespace
