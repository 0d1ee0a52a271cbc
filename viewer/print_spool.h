// Hands a PDF file as it is to the print system (CUPS, through its lp command), so that it
// prints as the vector document it is rather than as page pictures.
#pragma once

#include <QString>
#include <QStringList>

namespace sorvani {

struct SpoolRequest {
  QString printer;  // the print queue
  QString file;     // the PDF
  QString title;    // the job's name in the queue
  int copies = 1;
  int fromPage = 0;  // 0: every page
  int toPage = 0;
  bool duplex = false;
};

// The lp command line for the request.
QStringList SpoolArguments(const SpoolRequest& request);

// Runs lp (found on PATH) and waits for it to queue the job; false with a reason when there is no
// print system or it refused the file.
bool SpoolPdf(const SpoolRequest& request, QString* error);

}  // namespace sorvani
