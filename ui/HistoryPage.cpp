/*
 * Builds and paints the History page of one drive. The constructor lays out a title, a row of
 * checkable span buttons, an attribute combo and a raw/normalized combo, and a stacked widget.
 * Page 0 of the stack is the empty-state label; page 1 holds three charts, a note, the trend text
 * and the change list. Each setter stores its choice and calls Refresh, which packs span,
 * attribute, raw flag, clock, recording settings and drive identity into a ViewRequest and builds
 * the view from the database. Render then only reads view_ and the drive.
 */
#include "ui/HistoryPage.h"

#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <fmt/format.h>

#include "app/DriveCatalogue.h"
#include "app/clsDiskFacts.h"
#include "monitoring/HistoryRecorder.h"
#include "ui/HistoryChart.h"
#include "ui/PlainText.h"

namespace df::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Caption for each span, used both as the button text and in the button's object name; any value
// other than the four named spans reads "All".
const char* SpanCaption(history::Span s) {
  switch (s) {
    case history::Span::Day: return "Day";
    case history::Span::Week: return "Week";
    case history::Span::Month: return "Month";
    case history::Span::Year: return "Year";
    default: return "All";
  }
}

}  // namespace

HistoryPage::HistoryPage(ISettings& settings, std::string database, QWidget* parent)
    : QWidget(parent), settings_(settings), database_(std::move(database)) {
  setObjectName(QStringLiteral("picHistory"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  // The clock defaults to history::UtcNow. Tests may assign now after construction, because
  // Refresh calls it anew on every refresh.
  now = [] { return history::UtcNow(); };

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 4, 6, 4);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("lblHistoryTitle"));
  title_->setTextFormat(Qt::PlainText);
  QFont tf = title_->font();
  tf.setBold(true);
  title_->setFont(tf);
  outer->addWidget(title_);

  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("Span:"), this));
  // One button per entry of kSpans, stored at the span's numeric value in spanButtons_, which has
  // room for five. SpanButton reads the same slot.
  for (history::Span s : history::kSpans) {
    auto* b = new QPushButton(QString::fromLatin1(SpanCaption(s)), this);
    b->setCheckable(true);
    b->setObjectName(QStringLiteral("cmdSpan%1").arg(QString::fromLatin1(SpanCaption(s))));
    // The span is captured by value, so each click reaches SetSpan, which also rechecks the whole
    // row.
    connect(b, &QPushButton::clicked, this, [this, s] { SetSpan(s); });
    spanButtons_[static_cast<std::size_t>(s)] = b;
    bar->addWidget(b);
  }
  bar->addSpacing(16);
  bar->addWidget(new QLabel(QStringLiteral("Attribute:"), this));
  attribute_ = new QComboBox(this);
  attribute_->setObjectName(QStringLiteral("cmbHistoryAttribute"));
  attribute_->setMinimumContentsLength(28);
  attribute_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The item data holds the attribute code. Qt emits activated only on a user's choice, so
  // Render's programmatic refill does not come back here.
  connect(attribute_, &QComboBox::activated, this, [this](int i) { SetAttribute(attribute_->itemData(i).toInt()); });
  bar->addWidget(attribute_);
  rawBox_ = new QComboBox(this);
  rawBox_->setObjectName(QStringLiteral("cmbHistoryRaw"));
  rawBox_->addItem(QStringLiteral("raw value"));
  rawBox_->addItem(QStringLiteral("normalized value"));
  // Item 0 means raw and item 1 normalized; Render uses the same mapping when it sets the index
  // from view_.attributeRaw.
  connect(rawBox_, &QComboBox::activated, this, [this](int i) { SetRaw(i == 0); });
  bar->addWidget(rawBox_);
  bar->addStretch(1);
  outer->addLayout(bar);

  // The order of addWidget calls fixes the indexes: the empty label is page 0 and the chart
  // content page 1, as ShowsCharts and Render expect.
  stack_ = new QStackedWidget(this);
  empty_ = new QLabel(stack_);
  empty_->setObjectName(QStringLiteral("lblHistoryEmpty"));
  empty_->setTextFormat(Qt::PlainText);
  empty_->setWordWrap(true);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setMargin(40);
  QFont ef = empty_->font();
  ef.setPointSizeF(ef.pointSizeF() * 1.2);
  empty_->setFont(ef);
  stack_->addWidget(empty_);

  auto* content = new QWidget(stack_);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  auto* chartsCol = new QVBoxLayout;
  for (std::size_t i = 0; i < charts_.size(); ++i) {
    auto* chart = new QChart;
    chart->setMargins(QMargins(2, 0, 2, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    auto* view = new QChartView(chart, content);
    view->setRenderHint(QPainter::Antialiasing);
    // The chart's index is its object name's suffix, and every view gets equal stretch in the
    // column.
    view->setObjectName(QStringLiteral("chartHistory%1").arg(i));
    charts_[i] = view;
    chartsCol->addWidget(view, 1);
  }
  note_ = new QLabel(content);
  note_->setTextFormat(Qt::PlainText);
  // Hidden until Render receives a non-empty note from the view.
  note_->setVisible(false);
  chartsCol->addWidget(note_);
  row->addLayout(chartsCol, 1);

  auto* side = new QVBoxLayout;
  auto* trendTitle = new QLabel(QStringLiteral("Trend"), content);
  trendTitle->setFont(tf);
  side->addWidget(trendTitle);
  trend_ = new QLabel(content);
  trend_->setObjectName(QStringLiteral("lblHistoryTrend"));
  trend_->setTextFormat(Qt::PlainText);
  trend_->setWordWrap(true);
  trend_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  side->addWidget(trend_);
  auto* legend = new QLabel(content);
  legend->setTextFormat(Qt::RichText);
  legend->setText(QStringLiteral(
      "<span style='color:#be0000'>&#9650;</span> an error counter grew &nbsp; "
      "<span style='color:#d20000'>&#9632;</span><span style='color:#e68c00'>&#9632;</span>"
      "<span style='color:#009600'>&#9632;</span> the verdict changed (to its colour)"));
  legend->setWordWrap(true);
  side->addWidget(legend);
  auto* changesTitle = new QLabel(QStringLiteral("Changes in this span"), content);
  changesTitle->setFont(tf);
  side->addWidget(changesTitle);
  changes_ = new QListWidget(content);
  changes_->setObjectName(QStringLiteral("lstHistoryChanges"));
  changes_->setWordWrap(true);
  side->addWidget(changes_, 1);
  auto* sideBox = new QWidget(content);
  sideBox->setLayout(side);
  // The 320 pixel side column, plus margins, is what Render subtracts when it works out the plot
  // width.
  sideBox->setFixedWidth(320);
  row->addWidget(sideBox);
  stack_->addWidget(content);
  outer->addWidget(stack_, 1);
  // Only the initial span's button is checked here; nothing is read from the database until
  // Refresh is called.
  SpanButton(span_)->setChecked(true);
}

// A different drive pointer resets the attribute to 0, so the next Refresh takes that drive's
// default; the same pointer keeps the choice. Nothing is redrawn until Refresh.
void HistoryPage::SetDrive(std::shared_ptr<clsDiskFacts> drive) {
  if (drive != drive_) attributeCode_ = 0;
  drive_ = std::move(drive);
}

void HistoryPage::SetSpan(history::Span span) {
  span_ = span;
  // Rechecks every button so only the chosen span stays pressed. This also undoes the unchecking
  // that a click on the already chosen button causes.
  for (history::Span s : history::kSpans) SpanButton(s)->setChecked(s == span);
  Refresh();
}

void HistoryPage::SetAttribute(int code) {
  attributeCode_ = code;
  Refresh();
}

void HistoryPage::SetRaw(bool raw) {
  raw_ = raw;
  Refresh();
}

void HistoryPage::Refresh() {
  history::ViewRequest q;
  q.span = span_;
  q.attribute = attributeCode_;
  q.raw = raw_;
  q.now = now();
  q.recording = history::RecordingEnabled(settings_);
  q.intervalSeconds = history::RecordingIntervalSeconds(settings_);
  // Without a drive, the identity and S.M.A.R.T. flag keep their defaults and BuildView decides
  // what the page says.
  if (drive_) {
    const auto r = monitoring::ReadingOf(*drive_, DriveCatalogue::KeyOf(drive_->Drive_Number()));
    q.identity = history::IdentityOf(r);
    q.smartAvailable = r.smartAvailable;
  }
  std::unique_ptr<history::HistoryStore> store;
  // With an empty database path, store stays null and BuildView gets nullptr. Otherwise the file
  // is opened read-only on every refresh and the store is destroyed when Refresh returns.
  if (!database_.empty()) store = history::HistoryStore::Open(database_, history::HistoryStore::Mode::ReadOnly, nullptr);
  view_ = history::BuildView(store.get(), q);
  // The view reports the attribute it actually used, so a request for 0 becomes the drive's
  // default and later refreshes keep that code.
  attributeCode_ = view_.attributeCode;
  Render();
}

void HistoryPage::Render() {
  const auto& v = view_;
  const std::string model = drive_ ? drive_->Drive_ProductID() : std::string();
  // Any empty reason shows page 0 with the view's text and the bare model name, and disables both
  // combos. The charts and lists keep whatever they showed before.
  if (v.empty != history::EmptyReason::None) {
    title_->setText(Q(model));
    empty_->setText(Q(v.emptyText));
    stack_->setCurrentIndex(0);
    for (QWidget* w : {static_cast<QWidget*>(attribute_), static_cast<QWidget*>(rawBox_)}) w->setEnabled(false);
    return;
  }
  const auto& d = *v.drive;
  title_->setText(Q(fmt::format("{}, firmware {} \xE2\x80\x94 {} readings from {} to {}", d.identity.model, d.firmware,
                                v.readings, history::LocalTimeText(v.firstReading),
                                history::LocalTimeText(v.lastReading))));
  // Enabled only when the view lists attributes. After the refill, the current entry is the one
  // whose code matches the view's; with no match, the first item added stays current.
  attribute_->setEnabled(!v.attributes.empty());
  // Signals are held while the list is cleared and refilled, so the rebuild reaches no connected
  // slot.
  attribute_->blockSignals(true);
  attribute_->clear();
  for (const auto& [code, name] : v.attributes) {
    attribute_->addItem(Q(history::AttributeLabel(code, name)), code);
    if (code == v.attributeCode) attribute_->setCurrentIndex(attribute_->count() - 1);
  }
  attribute_->blockSignals(false);
  // The raw/normalized choice applies only to codes 1 to 999; 0 and codes from 1000 up disable it.
  rawBox_->setEnabled(v.attributeCode > 0 && v.attributeCode < 1000);
  rawBox_->setCurrentIndex(v.attributeRaw ? 0 : 1);

  const ChartSpan span{v.from, v.to, span_};
  // The charts are as wide as the page less the side column.
  const int plotWidth = std::max(width() - 340, 400);
  // All three charts get the same span and event list, so their time axes and markers line up. For
  // example, a 1000 px wide page plots 660 px, and any page under 740 px plots the 400 px floor.
  FillHistoryChart(*charts_[0]->chart(), v.temperature, span, v.events, plotWidth);
  FillHistoryChart(*charts_[1]->chart(), v.health, span, v.events, plotWidth);
  FillHistoryChart(*charts_[2]->chart(), v.attribute, span, v.events, plotWidth);
  note_->setText(Q(v.note));
  note_->setVisible(!v.note.empty());

  std::string trend;
  // Each growth line comes first, then the wear line if there is one. The fallback sentence is
  // used only when neither exists.
  for (const auto& g : v.trend.growth) trend += g.text + "\n";
  if (v.trend.wear) trend += v.trend.wear->text + "\n";
  if (trend.empty()) trend = "No error counter or wear figure is recorded for this drive.";
  trend_->setText(Q(trend));
  changes_->clear();
  // Walked from the last event to the first, so the list shows the events in reverse of the view's
  // order.
  for (auto it = v.events.rbegin(); it != v.events.rend(); ++it) {
    // As exact as the stored row: a reading's time, an hour, a day.
    std::string when = it->level == history::Level::Day    ? history::LocalDateText(it->t)
                       : it->level == history::Level::Hour ? history::LocalTimeText(it->t).substr(0, 13) + "h"
                                                           : history::LocalTimeText(it->t);
    // For hour-level rows, only the first 13 characters of the local time text are kept, followed
    // by "h".
    changes_->addItem(Q(when + "  " + it->text));
  }
  // The placeholder is added only when the view has no events, so the list is never left blank.
  if (v.events.empty()) changes_->addItem(QStringLiteral("No change of verdict and no error counter grew."));
  stack_->setCurrentIndex(1);
}

}  // namespace df::ui
