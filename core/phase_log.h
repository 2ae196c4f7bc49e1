// Start-up phases for the benchmarks. The marks compile to nothing unless VARNEL_PHASE_LOG is defined,
// which only the benchmark build of the program (bench/first-paint) does.
#pragma once

#ifdef VARNEL_PHASE_LOG
// Records the first time `name` is reached (QueryPerformanceCounter); later marks of the same name are ignored.
void PhaseMark(const char* name);
// Appends the marks, in milliseconds from process start, as one line to the file named by the environment
// variable VARNEL_PHASES (nothing without it).
void PhaseWrite();
#else
inline void PhaseMark(const char*) {}
inline void PhaseWrite() {}
#endif
