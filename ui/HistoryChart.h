// One chart of the History page, drawn from a series of the history model with Qt Charts: the last
// value of each point as a line (broken where the drive was not read), the spread of hours and days
// as a band, and markers along the top for changes of verdict (squares in the colour of the new
// verdict) and growths of error counters (red triangles). The time axis is in local time.
#pragma once
#include <QChart>
#include <cstdint>
#include <vector>

#include "monitoring/HistoryModel.h"

namespace df::ui {

struct ChartSpan {
  std::int64_t from = 0, to = 0;  // UTC seconds
  history::Span span = history::Span::Month;
};

// Fills `chart` (emptied first) with the series and the markers of `events`. More points than two per
// pixel of `widthPx` are merged first (minimum, maximum and last of each group): the picture is the
// same, the drawing much quicker.
void FillHistoryChart(QChart& chart, const history::ChartSeries& series, const ChartSpan& span,
                      const std::vector<history::Event>& events, int widthPx = 1000);

// The format of the time axis labels for a span ("HH:mm", "MMM d", "MMM yyyy").
QString TimeAxisFormat(history::Span span);

}  // namespace df::ui
