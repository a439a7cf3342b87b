#pragma once
// The game state: one record that every game operation reaches by reference. It lives for one start
// of the program; starting over makes a fresh one, so nothing but the high-score file survives a game.
// Numbers are floats as the game defines them; flags are floats holding 0 or 1; keys are texts.

#include "console/text.h"

#include <array>

namespace zigzo {

// The occupancy grid of the play field: Board(column, row) with the screen's numbers, columns 0 to
// BoardW and rows 0 to BoardH. A cell holds 0 (free) or 1 (wall, piece, blob or trail).
class Board {
  public:
    static constexpr int Columns = 41; // 0..40
    static constexpr int Rows = 24;    // 0..23

    // Checked access: an index outside the grid fails with code 9.
    float& operator()(float column, float row);
    float operator()(float column, float row) const;

  private:
    static int index(float column, float row);
    std::array<float, Columns * Rows> cells_{};
};

struct GameState {
    // Constants, set by startUp.
    float BoardW = 0;
    float BoardH = 0;
    float TickLen = 0;
    float LevelTrail = 0;
    float Version = 0;
    Text Title;
    Text CreditText;
    float CreditYear = 0;
    Text BlobCh;
    Text TrailCh;
    Text WallCh;
    Text ShadeCh;

    // The game in play.
    float Mode = 0; // 1 Classic, 0 Levels
    float Level = 0;
    float Score = 0;
    float HeadX = 0; // also the drawing position of plotAtHead
    float HeadY = 0;
    Text Key;
    Text DirKey;
    float MoveState = 0; // 0 no step, 1 onto an occupied cell, 2 onto a free cell (now scored)
    float LevelOver = 0;
    float GameOver = 0;
    Text PlotText;
    float WallColour = 0;
    float BlobColour = 0;
    float BlobCount = 0;
    Board board;

    // The screens' own values.
    Text MenuKey;        // the answer of the mode menu, reused by the error screen
    int TitleColour = 0; // set by the title banner
    int CreditColour = 0;
};

} // namespace zigzo
