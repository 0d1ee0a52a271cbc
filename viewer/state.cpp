/*
 * Creates the one shared ViewerState on first use and returns it.
 */
#include "state.h"

namespace sorvani {

ViewerState& State() {
  static ViewerState state;
  return state;
}

}  // namespace sorvani
