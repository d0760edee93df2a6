// The fuzz targets of the readers of untrusted bytes. Each takes one input
// through the engine, in this process, and must end in a result or a
// failure given up through the failure handler: never a crash, a hang, a
// leak or an allocation without bound.
//
//   target          input                                  what runs
//   dbf_open_fuzz   table file [mark memo file]            open, read every field, change, append
//   ntx_fuzz        index file over a fixed table          open, seek every key kind, walk, key change
//   memo_fuzz       memo references and a memo file        read every memo, write one
//   job_fuzz        pkwiu_cn.dbf [mark .dbt [mark as.dbf   the whole job: copy, normalisation,
//                   [mark .dbt]]]                          index build, matching loop
//
// (mark: the three bytes fuzz::kFileMark.) Each target is built into a
// fuzzer of its own (libfuzzer_main.cpp) and replayed by the unit tests on
// every file of regressions/<target>/ and corpus/<target>/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cnm::fuzz {

void dbfOpenInput(const uint8_t* data, size_t size);
void ntxInput(const uint8_t* data, size_t size);
void memoInput(const uint8_t* data, size_t size);
void jobInput(const uint8_t* data, size_t size);

struct Target {
  const char* name;  // the fuzzer's name, and the folder of its inputs
  void (*run)(const uint8_t* data, size_t size);
};

inline constexpr Target kTargets[] = {
    {"dbf_open_fuzz", dbfOpenInput},
    {"ntx_fuzz", ntxInput},
    {"memo_fuzz", memoInput},
    {"job_fuzz", jobInput},
};

}  // namespace cnm::fuzz
