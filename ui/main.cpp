/*
 * Entry point that creates the Qt application object, then returns RunProgram's result as the exit
 * status.
 */
#include <QApplication>

#include "ui/Program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return df::ui::RunProgram(argc, argv);
}
