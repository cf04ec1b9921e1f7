// How the bars of one dock row share the row's length. Kept apart from the widgets so that the
// rules can be checked on plain numbers: the frame describes a row, the function says how long
// each bar becomes, how thick the row is, and whether the row must be split.
#pragma once

#include <vector>

// One visible entry of a dock row, along the row's direction: for a row docked at the top or
// bottom "length" is a width and "thickness" a height, for the left and right sides the other
// way round.
struct RowBar {
    bool sizing = true;     // a sizing bar; other bars only take their window length
    int minLength = 33;     // sizing bars: minimum length along the row
    int length = 200;       // sizing bars: wanted length; other bars: window length
    int thickness = 200;    // sizing bars: size across the row
    bool keepSize = false;  // just shown: gives and takes nothing in the next negotiation
};

struct NegotiationResult {
    // What the bar that asked gets told: true when the row's bars should be aligned anew.
    bool align = false;
    // A row break goes in before this index (the bars from here on move to a new row); -1 when
    // the row stays whole.
    int breakBefore = -1;
    // The row after negotiation; when the row was cut, only the entries before the break.
    std::vector<RowBar> row;
};

// Shares total pixels among the row's bars on behalf of the bar at index self. The result has
// every sizing bar's new length, a common thickness, and where the row has to break when the
// bars' minimum lengths do not fit. Rows with no sizing bar, an index out of range or a
// negative total leave the row as it is.
NegotiationResult NegotiateSpace(std::vector<RowBar> row, int self, int total);
