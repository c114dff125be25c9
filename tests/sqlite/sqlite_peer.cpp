// A second process for the wrapper's tests: opens the database given as
// argv[1] and inserts argv[2] rows into its table "t", one statement each, so
// that two such processes contend for the file's lock.
#include <cstdlib>
#include <iostream>
#include <string>

#include "sqlite/cpp_sqlite3_db.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  try {
    CppSQLite3DB db;
    db.open(argv[1]);
    CppSQLite3Statement insert = db.compile_statement("insert into t(who) values(?);");
    const int rows = std::atoi(argv[2]);
    for (int n = 0; n < rows; ++n) {
      insert.bind(1, std::string(argv[1]) + ":" + std::to_string(n));
      insert.exec_dml();
    }
  } catch (const CppSQLite3Exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
