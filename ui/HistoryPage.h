// The "History" page of a drive: charts of temperature, health and a chosen attribute over a chosen
// span from the history database, the changes of verdict and growths of error counters, the 30-day
// trend and the wear estimate; an empty page says what will appear and when. It only paints the
// history model (monitoring/HistoryModel.h) and forwards the span and attribute choices.
#pragma once
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "monitoring/HistoryModel.h"
#include "settings/ISettings.h"

class clsDiskFacts;

namespace df::ui {

class HistoryPage : public QWidget {
  Q_OBJECT
 public:
  // `database`: the history file ("" when there is none).
  HistoryPage(ISettings& settings, std::string database, QWidget* parent = nullptr);

  void SetDrive(std::shared_ptr<clsDiskFacts> drive);
  // Reads the database again and draws the page.
  void Refresh();
  void SetSpan(history::Span span);
  // 0: the drive's default attribute.
  void SetAttribute(int code);
  void SetRaw(bool raw);

  // UTC seconds now; replaceable for tests.
  std::function<std::int64_t()> now;

  // ---- state for tests ----
  history::Span CurrentSpan() const { return span_; }
  const history::HistoryView& View() const { return view_; }
  QPushButton* SpanButton(history::Span span) const { return spanButtons_[static_cast<std::size_t>(span)]; }
  QComboBox* AttributeBox() const { return attribute_; }
  QComboBox* RawBox() const { return rawBox_; }
  QChartView* Chart(int i) const { return charts_[static_cast<std::size_t>(i)]; }  // 0 temperature, 1 health, 2 attribute
  QLabel* EmptyLabel() const { return empty_; }
  QLabel* TitleLabel() const { return title_; }
  QLabel* TrendLabel() const { return trend_; }
  QListWidget* Changes() const { return changes_; }
  bool ShowsCharts() const { return stack_->currentIndex() == 1; }

 private:
  void Render();

  ISettings& settings_;
  std::string database_;
  std::shared_ptr<clsDiskFacts> drive_;
  history::Span span_ = history::Span::Month;
  int attributeCode_ = 0;
  bool raw_ = true;
  history::HistoryView view_;

  QLabel* title_;
  std::array<QPushButton*, 5> spanButtons_{};
  QComboBox* attribute_;
  QComboBox* rawBox_;
  QStackedWidget* stack_;
  QLabel* empty_;
  std::array<QChartView*, 3> charts_{};
  QLabel* note_;
  QLabel* trend_;
  QListWidget* changes_;
};

}  // namespace df::ui
