// Checks written JSON with Python's json module: every text must parse with
// no repeated member names and no NaN/Infinity literals. Returns Python's own
// compact re-serialisation of each text (member order kept, non-ASCII kept).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zud::testing {

inline std::vector<std::string> python_reserialise(const std::vector<std::string>& texts) {
  char path[] = "/tmp/zud-json-check-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) ADD_FAILURE() << "mkstemp failed";
  close(fd);
  {
    std::ofstream out(path, std::ios::binary);
    for (const auto& t : texts) out << t << '\n';  // written JSON never holds a raw newline
  }
  const std::string script =
      "import json,sys\n"
      "def pairs(p):\n"
      "  ks=[k for k,_ in p]\n"
      "  if len(ks)!=len(set(ks)): raise ValueError('repeated member')\n"
      "  return dict(p)\n"
      "def bad(c): raise ValueError('literal '+c)\n"
      "for line in open(sys.argv[1],encoding='utf-8'):\n"
      "  try:\n"
      "    v=json.loads(line[:-1],object_pairs_hook=pairs,parse_constant=bad)\n"
      "    sys.stdout.write(json.dumps(v,ensure_ascii=False,separators=(',',':'))+'\\n')\n"
      "  except ValueError as e:\n"
      "    sys.stdout.write('INVALID: '+str(e)+'\\n')\n";
  const std::string command = "python3 -S -E -c \"$ZUD_PY\" " + std::string(path);
  setenv("ZUD_PY", script.c_str(), 1);
  std::vector<std::string> lines;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::string line;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
      line += buf;
      if (!line.empty() && line.back() == '\n') {
        line.pop_back();
        lines.push_back(std::move(line));
        line.clear();
      }
    }
    EXPECT_EQ(pclose(p), 0);
  } else {
    ADD_FAILURE() << "cannot run python3";
  }
  std::remove(path);
  EXPECT_EQ(lines.size(), texts.size());
  return lines;
}

}  // namespace zud::testing
