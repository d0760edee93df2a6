// The files the job reads, writes or replaces, all in the current folder:
//
//   pkwiu_cn.dbf, pkwiu_cn.dbt   the correspondence table, its memo file (read)
//   pkwiucn.dbf, pkwiucn.dbt     the working copy, its memo file (made anew)
//   pkwiucn.ntx                  the working copy's index (made anew)
//   as.dbf, as.dbt               the product table, its memo file (changed)
//
// and the guard that keeps the match report off them: the report is
// renamed over its file at the end of a run, which would put it in place of
// a table named another way (an absolute name, "..", a link to the folder,
// a hard link, the table a link of the job's leads to).
#pragma once

#include <string>
#include <string_view>

namespace cnm {

inline constexpr std::string_view kJobFiles[] = {"pkwiu_cn.dbf", "pkwiu_cn.dbt", "pkwiucn.dbf", "pkwiucn.dbt",
                                                 "pkwiucn.ntx",  "as.dbf",       "as.dbt"};

// The job's file that a report renamed over `reportFile` would replace
// (file_identity.h); empty when it would replace none of them.
std::string_view jobFileReplacedBy(const std::string& reportFile);

}  // namespace cnm
