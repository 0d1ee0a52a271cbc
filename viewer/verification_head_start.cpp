/*
 * Starts verifying the first listed container in a worker process, ahead of the window. Every name
 * is checked before the disk is touched, and each failed step gives up with nullptr, so a returned
 * start has a Ready document and a job already told to start.
 */
#include "verification_head_start.h"

#include <QFileInfo>

#include <exception>

#include "app.h"
#include "document_folder.h"

namespace sorvani {

std::unique_ptr<VerificationHeadStart> BeginHeadStart(const QStringList& containers) {
  if (containers.isEmpty()) return nullptr;
  // A wrong name among them ends the start before anything is opened.
  for (const QString& path : containers) {
    if (!HasF64Extension(path)) return nullptr;
  }
  const QString& container = containers.first();
  if (!QFileInfo(container).isFile()) return nullptr;
  auto start = std::make_unique<VerificationHeadStart>();
  start->container = container;
  try {
    start->folder = DocumentFolder();
  } catch (const std::exception&) {
    return nullptr;
  }
  // No taken test is passed, so the document goes directly into the folder, not a numbered one.
  start->prepared = PrepareDocument(container, start->folder);
  if (start->prepared.status != PreparedDocument::Status::Ready) return nullptr;
  start->job = std::make_unique<VerificationJob>(VerificationJob::Kind::Verify, container,
                                                 start->prepared.documentPath);
  start->job->Start();
  return start;
}

}  // namespace sorvani
