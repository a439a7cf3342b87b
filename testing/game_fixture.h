#pragma once
// Test fixture for the game's layers: a headless platform, a console on it and a game state with the
// constants startUp sets, without running the title screen.

#include "console/console.h"
#include "game/field.h"
#include "game/state.h"
#include "platform/headless.h"
#include "testing/screen_text.h"

#include <gtest/gtest.h>

namespace zigzo::testing {

class GameFixture : public ::testing::Test {
  protected:
    // 10 a.m., well away from midnight.
    explicit GameFixture(double startSeconds = 36000.0) : platform(startSeconds) {
        platform.stopAfter(3600);
        g.BoardW = 40;
        g.BoardH = 23;
        g.TickLen = 0.1f;
        g.LevelTrail = 60;
        g.Version = 4.03f;
        g.Title = "Zigzo";
        g.CreditText = "Pebblewick Games";
        g.CreditYear = 2003;
        g.Level = 1;
        g.BlobCh = charText(BlobCode);
        g.TrailCh = charText(TrailCode);
        g.WallCh = charText(WallCode);
        g.ShadeCh = charText(ShadeCode);
        console.seedRandom(1234.0f);
    }

    const Cell& cell(int row, int column) const { return console.screen().at(row, column); }
    int takenInterior() const {
        int taken = 0;
        for (int column = 2; column <= 39; ++column)
            for (int row = 7; row <= 21; ++row)
                taken += g.board(static_cast<float>(column), static_cast<float>(row)) != 0;
        return taken;
    }

    HeadlessPlatform platform;
    Console console{platform};
    GameState g;
};

} // namespace zigzo::testing
