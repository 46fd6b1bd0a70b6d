/*
 * Table test for is_newer_version, which must return true only when the candidate ranks strictly
 * above the current version. The cases require parts to be compared as numbers, a leading "v" to
 * be accepted, "+build" metadata not to raise the rank, and a release to outrank its own
 * pre-releases. Among pre-release parts, numbers compare as numbers and rank below words.
 * Unparsable, empty or overflowing strings on either side must give false.
 */
#include "plugins/updater_version.hpp"

#include <gtest/gtest.h>

namespace tarsel::plugins {
namespace {

TEST(UpdaterVersion, OffersOnlyStrictlyNewerReleases) {
    const struct {
        const char* candidate;
        const char* current;
        bool newer;
    } cases[] = {
        {"0.3.4", "0.3.3", true},
        {"0.10.0", "0.9.9", true},  // by number, not by text
        {"1.0", "0.99.99", true},
        {"v1.2.3", "1.2.2", true},
        {"1.2.3", "1.2.3", false},
        {"1.2", "1.2.0", false},
        {"1.2.3+build.7", "1.2.3", false},
        {"0.3.2", "0.3.3", false},  // never back
        {"1.0.0", "1.0.0-rc.1", true},
        {"1.0.0-rc.2", "1.0.0-rc.1", true},
        {"1.0.0-rc.10", "1.0.0-rc.9", true},
        {"1.0.0-rc.1", "1.0.0", false},
        {"1.0.0-beta", "1.0.0-alpha", true},
        {"1.0.0-alpha.1", "1.0.0-alpha", true},
        {"1.0.0-alpha", "1.0.0-1", true},  // words after numbers
        {"latest", "1.0.0", false},
        {"2.0.0", "not a version", false},
        {"1..2", "1.0.0", false},
        {"1.2.x", "1.0.0", false},
        {"1.2.3-", "1.0.0", false},
        {"99999999999999999999999.0", "1.0.0", false},
        {"", "1.0.0", false},
    };
    // Each failure message prints the pair being compared, so a failing row can be identified.
    for (const auto& c : cases) {
        EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer)
            << c.candidate << " vs " << c.current;
    }
}

}  // namespace
}  // namespace tarsel::plugins
