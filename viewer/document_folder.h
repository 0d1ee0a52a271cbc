// Where the viewer writes decoded documents: a folder no other user can read, write or plant a
// link in.
#pragma once

#include <QString>

namespace sorvani {

// TEMP when it names a folder of ours that nobody else may read or write; otherwise a private
// folder inside it ("sorvani-<uid>"), or, without TEMP, $XDG_RUNTIME_DIR/sorvani or
// $TMPDIR/sorvani-<uid>. That folder is created with mode 0700 and taken only when it is a real
// folder of ours (then set back to 0700); anything else there (another user's folder, a link, a
// file) is left alone for a fresh folder made with mkdtemp beside it. Throws std::runtime_error
// when no folder can be made.
QString DocumentFolder();

}  // namespace sorvani
