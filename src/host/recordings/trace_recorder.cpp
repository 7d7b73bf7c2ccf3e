/*
 * Writes the collected trace in one piece, committing only on success.
 */
#include "host/recordings/trace_recorder.h"

namespace host {

bool TraceRecorder::save(io::Output& output, std::string& error) const {
    return output.write(text_, error) && output.commit(error);
}

}  // namespace host
