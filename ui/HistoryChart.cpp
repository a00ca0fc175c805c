/*
 * Draws one history series into a Qt chart. It first thins the points to two per pixel, then
 * reuses or creates the date and value axes and sets the value range from every min, max and last
 * value. Next it adds one line series per segment between gaps, plus a min-max band when the
 * values spread, and finally the event markers. The chart is reused between calls: the series are
 * removed and rebuilt, while the axes are kept and only their range, format and title change.
 * History times are seconds, and Ms turns them into the milliseconds the date axis expects.
 */
#include "ui/HistoryChart.h"

#include <QAreaSeries>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace df::ui {

namespace {

using history::Event;
using history::Point;

// More pieces than this and the line is drawn unbroken (a chart of a laptop's nights would otherwise
// be hundreds of series).
constexpr std::size_t kMaxSegments = 40;

// The line colour; the band uses the same hue with alpha 45 so the line stays readable over it.
const QColor kLine(0, 90, 180);
const QColor kBand(0, 90, 180, 45);

// QDateTimeAxis takes milliseconds since the epoch, while the history keeps seconds.
qreal Ms(std::int64_t t) { return static_cast<qreal>(t) * 1000.0; }

// Where the line is broken: a gap well beyond the usual spacing of the points.
std::vector<std::size_t> Breaks(const std::vector<Point>& pts, const ChartSpan& span) {
  std::vector<std::size_t> breaks;
  // With fewer than three points there are too few gaps to judge a usual one, so the line stays
  // whole.
  if (pts.size() < 3) return breaks;
  std::vector<std::int64_t> d;
  d.reserve(pts.size() - 1);
  for (std::size_t i = 1; i < pts.size(); ++i) d.push_back(pts[i].t - pts[i - 1].t);
  std::vector<std::int64_t> sorted = d;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const std::int64_t typical = std::max<std::int64_t>(sorted[sorted.size() / 2], 1);
  // A gap must exceed three times the median spacing and also 1/150 of the span: points every 60 s
  // over a day break only beyond max(180, 576) = 576 s.
  const std::int64_t gap = std::max(3 * typical, (span.to - span.from) / 150);
  for (std::size_t i = 0; i < d.size(); ++i)
    if (d[i] > gap) breaks.push_back(i + 1);
  if (breaks.size() + 1 > kMaxSegments) breaks.clear();
  return breaks;
}

QColor VerdictColor(int code) {
  switch (code) {
    case 0: return QColor(0, 150, 0);
    case 1: return QColor(230, 140, 0);
    default: return QColor(210, 0, 0);
  }
}

}  // namespace

QString TimeAxisFormat(history::Span span) {
  switch (span) {
    case history::Span::Day: return QStringLiteral("HH:mm");
    case history::Span::Week: return QStringLiteral("ddd d, HH:mm");
    case history::Span::Month: return QStringLiteral("MMM d");
    default: return QStringLiteral("MMM yyyy");
  }
}

void FillHistoryChart(QChart& chart, const history::ChartSeries& series, const ChartSpan& span,
                      const std::vector<Event>& events, int widthPx) {
  history::ChartSeries s{series.title, series.unit, {}};
  // More than two points per pixel are bucketed. At 1000 px the limit is 2000 points, so a 30-day
  // span is bucketed by 2592000 / 2000 + 1 = 1297 s.
  const std::size_t most = static_cast<std::size_t>(std::max(widthPx, 200)) * 2;
  s.points = series.points.size() > most
                 ? history::Bucketed(series.points, (span.to - span.from) / static_cast<std::int64_t>(most) + 1)
                 : series.points;
  // removeAllSeries leaves the axes attached, and the search below finds and reuses them.
  chart.removeAllSeries();
  // The axes stay with the chart from one drawing to the next; only their ranges change.
  QDateTimeAxis* x = nullptr;
  QValueAxis* y = nullptr;
  for (QAbstractAxis* a : chart.axes()) {
    if (!x) x = qobject_cast<QDateTimeAxis*>(a);
    if (!y) y = qobject_cast<QValueAxis*>(a);
  }
  QFont small = chart.font();
  small.setPointSizeF(8);
  if (!x) {
    x = new QDateTimeAxis;
    x->setLabelsFont(small);
    x->setTickCount(7);
    chart.addAxis(x, Qt::AlignBottom);
  }
  if (!y) {
    y = new QValueAxis;
    y->setLabelsFont(small);
    y->setTickCount(4);
    chart.addAxis(y, Qt::AlignLeft);
  }
  QFont titleFont = small;
  titleFont.setPointSizeF(9);
  titleFont.setBold(true);
  chart.setTitleFont(titleFont);
  const QString unit = QString::fromStdString(s.unit);
  chart.setTitle(QString::fromStdString(s.title) + (unit.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(unit)) +
                 (s.points.empty() ? QStringLiteral(" \u2014 no values in this span") : QString()));
  x->setFormat(TimeAxisFormat(span.span));
  // The range spans at least a minute, so an empty or zero span still gives a valid axis.
  x->setRange(QDateTime::fromSecsSinceEpoch(span.from), QDateTime::fromSecsSinceEpoch(std::max(span.to, span.from + 60)));

  double lo = INFINITY, hi = -INFINITY;
  bool spread = false;
  for (const auto& p : s.points) {
    for (const auto& v : {p.min, p.max, p.last}) {
      if (!v) continue;
      lo = std::min(lo, *v);
      hi = std::max(hi, *v);
    }
    spread = spread || (p.min && p.max && *p.min != *p.max);
  }
  // With no values at all, the axis runs 0..100 for percentages and 0..1 otherwise.
  if (!std::isfinite(lo)) {
    lo = 0;
    hi = unit == QStringLiteral("%") ? 100 : 1;
  }
  // The padding is 10 % of the range; a flat series gets 5 % of its value, at least 1, so values
  // all at 40 give 38..42.
  const double pad = hi > lo ? (hi - lo) * 0.1 : std::max(std::fabs(hi) * 0.05, 1.0);
  y->setTickCount(4);
  // Counts and percentages below 0 do not exist: such an axis starts at 0 at the lowest.
  y->setRange(lo >= 0 ? std::max(lo - pad, 0.0) : lo - pad, hi + pad);
  y->applyNiceNumbers();
  // One decimal is shown only for ranges that are narrower than 5 units and not flat.
  y->setLabelFormat(hi - lo < 5 && hi - lo > 0 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"));

  const auto breaks = Breaks(s.points, span);
  std::size_t begin = 0;
  for (std::size_t b = 0; b <= breaks.size(); ++b) {
    // A segment runs from the previous break to the next one, or to the last point after the final
    // break.
    const std::size_t end = b < breaks.size() ? breaks[b] : s.points.size();
    QList<QPointF> last, upper, lower;
    last.reserve(static_cast<qsizetype>(end - begin));
    for (std::size_t i = begin; i < end; ++i) {
      const auto& p = s.points[i];
      // Each point needs a last value; where min or max is missing, the band falls back to it.
      last.append(QPointF(Ms(p.t), *p.last));
      if (spread) {
        upper.append(QPointF(Ms(p.t), p.max.value_or(*p.last)));
        lower.append(QPointF(Ms(p.t), p.min.value_or(*p.last)));
      }
    }
    begin = end;
    // A segment with no points adds no series.
    if (last.isEmpty()) continue;
    if (spread) {
      auto* up = new QLineSeries;
      auto* down = new QLineSeries;
      up->replace(upper);
      down->replace(lower);
      auto* band = new QAreaSeries(up, down);
      band->setColor(kBand);
      band->setBorderColor(Qt::transparent);
      chart.addSeries(band);
      band->attachAxis(x);
      band->attachAxis(y);
    }
    auto* line = new QLineSeries;
    // Where the points are denser than the pixels, the band carries the shape and the line stays thin.
    line->setPen(s.points.size() > 1500 ? QPen(QColor(0, 70, 150, 170), 0.8) : QPen(kLine, 1.5));
    line->replace(last);
    // A single reading is a dot, not an invisible line.
    if (last.size() == 1) line->setPointsVisible(true);
    chart.addSeries(line);
    line->attachAxis(x);
    line->attachAxis(y);
  }

  // Markers along the top edge: changes of verdict (squares in the new verdict's colour) and growths of
  // error counters (red triangles).
  const double top = y->max() - (y->max() - y->min()) * 0.04;
  // One scatter series per verdict code and one for growths, each made only when an event needs
  // it, so the chart holds at most four marker series.
  QScatterSeries* verdict[3] = {nullptr, nullptr, nullptr};
  QScatterSeries* growth = nullptr;
  for (const auto& e : events) {
    // Events outside the span are skipped; the two ends count as inside.
    if (e.t < span.from || e.t > span.to) continue;
    QScatterSeries* target = nullptr;
    if (e.kind == Event::Growth) {
      if (!growth) {
        growth = new QScatterSeries;
        growth->setName(QStringLiteral("an error counter grew"));
        growth->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
        growth->setMarkerSize(11);
        growth->setColor(QColor(190, 0, 0));
        growth->setBorderColor(QColor(120, 0, 0));
      }
      target = growth;
    } else {
      // Verdict codes are clamped into 0..2 and share that code's colour and series.
      const int code = std::clamp(static_cast<int>(e.after), 0, 2);
      if (!verdict[code]) {
        verdict[code] = new QScatterSeries;
        verdict[code]->setName(QStringLiteral("verdict became %1").arg(QString::fromLatin1(history::VerdictText(code))));
        verdict[code]->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        verdict[code]->setMarkerSize(10);
        verdict[code]->setColor(VerdictColor(code));
        verdict[code]->setBorderColor(VerdictColor(code).darker());
      }
      target = verdict[code];
    }
    // Each marker sits 4 % below the top of the value axis, whose range applyNiceNumbers has
    // already settled.
    target->append(Ms(e.t), top);
  }
  // The marker series are added only after every line and band.
  for (QScatterSeries* m : {verdict[0], verdict[1], verdict[2], growth}) {
    if (!m) continue;
    chart.addSeries(m);
    m->attachAxis(x);
    m->attachAxis(y);
  }
  // The page explains the markers once, beside the charts.
  chart.legend()->setVisible(false);
}

}  // namespace df::ui
