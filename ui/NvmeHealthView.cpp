/*
 * Draws the health page of an NVMe drive on a PageCanvas. It builds the page model from the
 * drive's facts, then writes either one line saying the health data is unavailable, or a verdict
 * line with its reasons, a header bar and one row per health field. A blank row separates the
 * reasons from the table. The column list is cleared after the page ends, so its columns cannot be
 * dragged.
 */
#include "ui/NvmeHealthView.h"

#include "smart/AttributePage.h"
#include "smart/NvmeHealthPage.h"

namespace df::ui {

namespace {

QColor ToQ(const Rgb& c) { return QColor(c.r, c.g, c.b); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

struct Col {
  const char* caption;
  int width;
};
// The widths of these three columns plus the symbol column must add up to kWidth, or the header
// bar and the row backgrounds will not match the cells.
constexpr Col kColumns[] = {{"Field", 390}, {"Value", 390}, {"Raw", 300}};
constexpr int kWidth = attrpage::kSymbolColumnWidth + 390 + 390 + 300;

}  // namespace

void DrawNvmeHealthPage(PageCanvas* c, const NvmeFacts& drive) {
  const auto page = nvmepage::Build(drive);
  c->BeginPage(kWidth);
  const int rh = c->RowHeight();
  int x = attrpage::kSymbolColumnWidth;
  // The drive's health could not be read: one unbolded line across the width after the symbol
  // column, and nothing else.
  if (!page.read) {
    c->DrawCell(x, kWidth - x, Q(page.unavailable), false, false);
    c->NextRow();
    c->EndPage();
    // An empty column list means no borders react to the mouse on this page.
    c->SetColumns({});
    return;
  }
  // The verdict and why, above the table.
  const QColor verdictColour = page.verdict.level == nvme::Level::Good ? QColor(0, 128, 0)
                                                                       : ToQ(*nvmepage::LevelColour(page.verdict.level));
  // The last argument makes the verdict bold. Good is drawn green; every other level uses the
  // colour LevelColour gives it, and that optional is dereferenced without a check.
  c->DrawCell(x, kWidth - x, Q("NVMe health: " + page.status), false, false, verdictColour, true);
  c->NextRow();
  for (const auto& reason : page.verdict.reasons) {
    x = attrpage::kSymbolColumnWidth;
    c->DrawCell(x, kWidth - x, Q(reason), false, false);
    c->NextRow();
  }
  // The extra NextRow leaves one empty row between the reasons and the table header.
  c->NextRow();
  c->FillRect(QRect(0, c->PageY(), kWidth, rh), ToQ(attrpage::kHeaderBackground));
  x = attrpage::kSymbolColumnWidth;
  for (const auto& col : kColumns)
    c->DrawCell(x, col.width, QString::fromLatin1(col.caption), false, false, ToQ(attrpage::kHeaderText), false, true);
  c->NextRow();
  for (const auto& row : page.rows) {
    const int y = c->PageY();
    // Zero is the level without a warning: it gets no background, no "!" and an unbolded value.
    const int level = static_cast<int>(row.level);
    if (auto bg = attrpage::WarningBackground(level)) c->FillRect(QRect(0, y, kWidth, rh), ToQ(*bg));
    // The row's background carries its level (as in the attribute table); the texts stay readable on it.
    int sx = 0;
    // One "!" fits the symbol column; the background tells caution from danger.
    c->DrawCell(sx, attrpage::kSymbolColumnWidth, level ? QStringLiteral("!") : QString(), false, true, QColor(), true);
    x = attrpage::kSymbolColumnWidth;
    c->DrawCell(x, kColumns[0].width, Q(row.caption), true, false);
    // The value is bold whenever the level is nonzero.
    c->DrawCell(x, kColumns[1].width, Q(row.value), true, false, QColor(), level != 0);
    c->DrawCell(x, kColumns[2].width, Q(row.raw), true, false);
    c->NextRow();
  }
  c->EndPage();
  c->SetColumns({});
}

}  // namespace df::ui
