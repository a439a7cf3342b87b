/*
 * Turns a float column and row into one cell of the flat array behind Board.
 */
#include "game/state.h"

#include "console/failure.h"
#include "console/number.h"

namespace zigzo {

int Board::index(float column, float row) {
    const float c = nearestWhole(column);
    const float r = nearestWhole(row);
    // The negated form also refuses NaN, which fails every comparison.
    if (!(c >= 0 && c < Columns && r >= 0 && r < Rows)) throw Failure(code::BadIndex);
    // Rows lie one after another: column 10, row 2 is 2 * 41 + 10 = 92.
    return static_cast<int>(r) * Columns + static_cast<int>(c);
}

float& Board::operator()(float column, float row) {
    return cells_[static_cast<size_t>(index(column, row))];
}

float Board::operator()(float column, float row) const {
    return cells_[static_cast<size_t>(index(column, row))];
}

} // namespace zigzo
