// Grids compared as text, so that a difference shows as one: every tier,
// item, number and label, without the lines they were read from.
#pragma once

#include <gmock/gmock.h>

#include <ostream>
#include <string>

#include "corpus/number.h"
#include "corpus/textgrid.h"

namespace vowelstart::corpus {

// Writes one line for the grid, one for each tier and an indented one for each item. Labels stand
// unescaped in brackets, so an empty one shows as [] and a line end breaks the line. Warnings are
// left out, so a test that cares about them must check them itself.
inline std::string describeGrid(const TextGrid& grid) {
  std::string text = "grid " + formatNumber(grid.xmin) + " " + formatNumber(grid.xmax) + "\n";
  for (const Tier& tier : grid.tiers) {
    text += (tier.kind == TierKind::Interval ? "IntervalTier " : "TextTier ") +
            std::to_string(tier.number) + " [" + tier.name + "] " + formatNumber(tier.xmin) + " " +
            formatNumber(tier.xmax) + "\n";
    for (const Interval& interval : tier.intervals) {
      text += "  " + std::to_string(interval.number) + " " + formatNumber(interval.xmin) + " " +
              formatNumber(interval.xmax) + " [" + interval.text + "]\n";
    }
    for (const Point& point : tier.points) {
      text += "  " + std::to_string(point.number) + " " + formatNumber(point.time) + " [" +
              point.mark + "]\n";
    }
  }
  return text;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextGrid.
inline void PrintTo(const TextGrid& grid, std::ostream* out) { *out << describeGrid(grid); }

// Grids match when their descriptions are equal, so a field missing from describeGrid is never
// compared.
MATCHER_P(SameGrid, expected, "is the grid\n" + describeGrid(expected)) {
  const std::string actual = describeGrid(arg);
  if (actual == describeGrid(expected)) return true;
  *result_listener << "which is the grid\n" << actual;
  return false;
}

}  // namespace vowelstart::corpus
