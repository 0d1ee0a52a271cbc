/*
 * Asks the user through modal Qt dialogs and hands the answers back as plain values. Where a
 * question can be cancelled, an empty optional stands for that, distinct from an accepted empty
 * text. Dialogs take the active window as parent, and an empty title falls back to the
 * application's, except in the file dialogs. Two text converters adapt the callers' formats to Qt:
 * tabbed text to an HTML table, and bar-separated filters to Qt's name filters. The only state
 * kept is whether the wait pointer is set.
 */
#include "main_window/qt_desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace sorvani {
namespace {

QString TitleOr(const QString& title) {
  return title.isEmpty() ? kAppTitle : title;
}

// Shared by opening, which demands an existing file, and saving, which takes any name. Cancelling
// gives nullopt; an accepted dialog without a selection gives an empty string, so callers have to
// consider both.
std::optional<QString> RunFileDialog(const FileDialogRequest& r, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(QApplication::activeWindow(), r.title);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  const QStringList filters = QtNameFilters(r.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!r.fileName.isEmpty()) dialog.selectFile(r.fileName);
  // Qt asks before overwriting by default; the question is turned off only for a save whose caller
  // does not want it.
  if (mode == QFileDialog::AcceptSave && !r.confirmOverwrite) {
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

}  // namespace

// "Nombre:\t\tAna" becomes a row of two cells, "Nombre:" and "Ana". The cells are escaped, so a
// "<" in a value is shown as text rather than read as markup.
QString TabbedTextAsTable(const QString& text) {
  QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
  for (const QString& line : text.split(u'\n')) {
    // Runs of tabs are one column break: the tabs only ever aligned the values.
    const QStringList cells = line.split(u'\t', Qt::SkipEmptyParts);
    html += QStringLiteral("<tr>");
    if (cells.size() <= 1) {
      // An empty line, or one of tabs alone, gets a non-breaking space so that its row keeps its
      // height.
      html += QStringLiteral("<td colspan=\"2\">") +
              (cells.isEmpty() ? QStringLiteral("&nbsp;") : cells[0].toHtmlEscaped()) +
              QStringLiteral("</td>");
    } else {
      for (const QString& cell : cells)
        html += QStringLiteral("<td style=\"padding-right: 12px\">") + cell.toHtmlEscaped() +
                QStringLiteral("</td>");
    }
    html += QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</table>");
}

// "PDF|*.pdf;*.PDF" becomes "PDF (*.pdf *.PDF)", since Qt separates patterns by spaces.
QStringList QtNameFilters(const QString& filter) {
  QStringList out;
  const QStringList parts = filter.split(QLatin1Char('|'));
  // Reads description and patterns in pairs; a last part without a partner is dropped. An empty
  // filter splits into one empty part and so gives no filters, and RunFileDialog then leaves Qt's
  // default in place.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString& description = parts[i];
    // Qt reads the patterns from the last parentheses; add them unless the description shows them.
    out << (description.endsWith(QLatin1Char(')')) ? description
                                                   : description + QStringLiteral(" (") + patterns + ')');
  }
  return out;
}

MsgAnswer QtDesktop::MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                                MsgAnswer defaultAnswer) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(TitleOr(title));
  // The viewer's texts break lines with CR LF; the box wants plain line feeds.
  QString shown = text;
  // Done before the table is built, which splits at line feeds and would otherwise leave a
  // carriage return in the last cell.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (shown.contains(u'\t')) {
    // Tabs line values up in columns; a box's fixed tab stops would not, so they become a table.
    box.setTextFormat(Qt::RichText);
    box.setText(TabbedTextAsTable(shown));
  } else {
    box.setText(shown);
  }
  switch (icon) {
    case MsgIcon::None:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case MsgIcon::Critical:
      box.setIcon(QMessageBox::Critical);
      break;
    case MsgIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
    case MsgIcon::Exclamation:
      box.setIcon(QMessageBox::Warning);
      break;
    case MsgIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
  }
  if (buttons == MsgButtons::YesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Yes is the default button unless the caller asks for No. Any result other than Yes counts as
    // No, so closing the box does not agree to anything.
    box.setDefaultButton(defaultAnswer == MsgAnswer::No ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return MsgAnswer::Ok;
}

std::optional<QString> QtDesktop::InputBox(const QString& prompt, const QString& title,
                                           const QString& defaultText) {
  bool ok = false;
  const QString text = QInputDialog::getText(QApplication::activeWindow(), TitleOr(title), prompt,
                                             QLineEdit::Normal, defaultText, &ok);
  // The flag, not the text, tells Cancel from OK: an accepted empty text is returned as an empty
  // string.
  if (!ok) return std::nullopt;
  return text;
}

std::optional<QString> QtDesktop::PasswordBox(const QString& prompt, const QString& title) {
  bool ok = false;
  // Works as InputBox does, but masks the typing and starts out empty.
  const QString text = QInputDialog::getText(QApplication::activeWindow(), TitleOr(title), prompt,
                                             QLineEdit::Password, {}, &ok);
  if (!ok) return std::nullopt;
  return text;
}

std::optional<QString> QtDesktop::OpenFileName(const FileDialogRequest& request) {
  return RunFileDialog(request, QFileDialog::AcceptOpen);
}

std::optional<QString> QtDesktop::SaveFileName(const FileDialogRequest& request) {
  return RunFileDialog(request, QFileDialog::AcceptSave);
}

std::optional<QString> QtDesktop::FolderName(const QString& title) {
  const QString folder = QFileDialog::getExistingDirectory(QApplication::activeWindow(), TitleOr(title));
  // Qt reports a cancelled folder dialog as an empty string, turned here into nullopt.
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

bool QtDesktop::OpenUrl(const QUrl& url) {
  return QDesktopServices::openUrl(url);
}

void QtDesktop::SetBusy(bool busy) {
  // One application-wide pointer, set or cleared, not a stack of requests.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

// Slots can run inside this call, so a caller should expect its state to have changed when it
// returns.
void QtDesktop::DoEvents() {
  QCoreApplication::processEvents();
}

// _Exit runs no destructors or exit handlers and need not write out buffered output, hence the
// flush of all C output streams first.
void QtDesktop::EndProcess(int exitCode) {
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace sorvani
