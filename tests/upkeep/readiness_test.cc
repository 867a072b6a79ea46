// Databases that will not do are refused with a remedy, and one that is away is waited for.
#include "upkeep/readiness.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/test_database.h"

namespace surva::upkeep {
namespace {

namespace fs = std::filesystem;
using test::PostgresAddress;

class Readiness : public ::testing::Test {
 protected:
  Readiness() { fs::create_directories(folder_); }
  ~Readiness() override { fs::remove_all(folder_); }

  // What opening is refused with; empty if the database will do.
  static std::string Refused(const std::string& dsn) {
    try {
      const auto database = OpenDatabase(dsn, std::chrono::seconds(0), [](const std::string&) {});
      RequireSuitable(*database);
    } catch (const Refusal& refusal) {
      return refusal.what();
    }
    return "";
  }
  static std::string RefusedPostgres(const std::string& options) {
    test::RunOnServer("create database surva_unfit template template0 " + options);
    std::string text = Refused(PostgresAddress("surva_unfit"));
    test::RunOnServer("drop database surva_unfit with (force)");
    return text;
  }

  const fs::path folder_ = fs::temp_directory_path() / ("surva-readiness-" + std::to_string(getpid()));
};

TEST_F(Readiness, TellsWhatIsWrongWithAFile) {
  EXPECT_THROW(OpenDatabase("sqlite:" + (folder_ / "new.db").string(), {}, {}, {}, Files::kStanding), Refusal);
  EXPECT_FALSE(fs::exists(folder_ / "new.db"));
  EXPECT_EQ(Refused("sqlite:" + (folder_ / "new.db").string()), "");
  EXPECT_NE(Refused("sqlite:" + (folder_ / "none/new.db").string()).find("there is no folder"), std::string::npos);
  EXPECT_NE(Refused("sqlite:" + folder_.string()).find("is a folder"), std::string::npos);
  std::ofstream(folder_ / "letter") << "Dear all, this is a letter and no database, and it is long enough to be read.";
  EXPECT_NE(Refused("sqlite:" + (folder_ / "letter").string()).find("no SQLite database"), std::string::npos);

  const std::string other = (folder_ / "other.db").string();
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &database), SQLITE_OK);
  sqlite3_exec(database, "create table Recipe (Name)", nullptr, nullptr, nullptr);
  sqlite3_close(database);
  const auto content = [&] { return std::string(std::istreambuf_iterator<char>(std::ifstream(other).rdbuf()), {}); };
  const std::string before = content();
  EXPECT_NE(Refused("sqlite:" + other).find("another program's"), std::string::npos);
  EXPECT_EQ(content(), before);
}

TEST_F(Readiness, TellsWhatIsWrongWithADatabaseOfTheServer) {
  EXPECT_EQ(RefusedPostgres("encoding 'UTF8' locale 'C.UTF-8'"), "");
  EXPECT_NE(RefusedPostgres("encoding 'LATIN1' locale 'C'").find("in LATIN1"), std::string::npos);
  EXPECT_NE(RefusedPostgres("encoding 'SQL_ASCII' locale 'C'").find("in SQL_ASCII"), std::string::npos);
  EXPECT_NE(RefusedPostgres("encoding 'UTF8' locale 'C'").find("locale"), std::string::npos);
  const test::TestDatabase database(data::Dialect::kPostgres);
  test::RunOnServer("alter database " + database.postgres_name() + " set default_transaction_read_only = on");
  EXPECT_NE(Refused(database.dsn()).find("read-only"), std::string::npos);
  EXPECT_NE(Refused(PostgresAddress("surva_nowhere")).find("no such database"), std::string::npos);
  EXPECT_NE(Refused(PostgresAddress("postgres", "nobody_of_this_name")).find("no such user"), std::string::npos);
}

TEST_F(Readiness, NoMessageHoldsAPieceOfAPassword) {
  for (const std::string address :
       {"anna:geh/eim@127.0.0.1:1/surva", "anna:geh@eim@127.0.0.1:1/surva", "anna:geh?eim@127.0.0.1:1/surva",
        "anna:geh%eim@127.0.0.1:1/surva", "anna:geheim/surva", "anna:geheim"}) {
    const std::string refusal = Refused("postgresql://" + address);
    EXPECT_NE(refusal, "") << address;
    EXPECT_EQ(refusal.find("geh"), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find("eim"), std::string::npos) << refusal;
  }
  try {
    OpenDatabase("postgresql://anna:geheim@127.0.0.1:1/surva", std::chrono::seconds(0), [](const std::string&) {});
    FAIL() << "nothing listens there";
  } catch (const Away& away) {
    EXPECT_EQ(
        std::string_view(away.what()).find("PostgreSQL does not answer; start it, or see host and port in --dsn ("),
        0u);
    EXPECT_EQ(std::string(away.what()).find("geheim"), std::string::npos) << away.what();
    EXPECT_EQ(std::string(away.what()).find_first_of("\t\n"), std::string::npos) << away.what();
  }
}

TEST_F(Readiness, WaitsForAServerThatIsAway) {
  // A socket's name in a folder of the test's own leads to the server, as soon as it stands there.
  const std::string server = PostgresAddress("postgres");
  const fs::path real = fs::path(server.substr(server.find("host=") + 5)) / ".s.PGSQL.5432";
  const std::string dsn = "postgresql://postgres@/postgres?host=" + folder_.string();
  std::thread starting([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    fs::create_symlink(real, folder_ / ".s.PGSQL.5432");
  });
  int told = 0;
  const auto database = OpenDatabase(dsn, std::chrono::seconds(20), [&](const std::string&) { ++told; });
  starting.join();
  EXPECT_EQ(told, 1);
  RequireSuitable(*database);
}

TEST_F(Readiness, WaitsForAServerThatComesToItselfBehindItsRefusal) {
  const std::string server = PostgresAddress("postgres");
  const fs::path real = fs::path(server.substr(server.find("host=") + 5)) / ".s.PGSQL.5432";
  sockaddr_un name{.sun_family = AF_UNIX, .sun_path = {}};
  const std::string path = folder_ / ".s.PGSQL.5432";
  path.copy(name.sun_path, sizeof(name.sun_path) - 1);
  const int starting = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(starting, reinterpret_cast<sockaddr*>(&name), sizeof(name)), 0);
  ASSERT_EQ(listen(starting, 1), 0);
  std::thread refusing([&] {
    const int visitor = accept(starting, nullptr, nullptr);
    fs::remove(path);
    fs::create_symlink(real, path);
    constexpr std::string_view kStarting("E\0\0\0\x32SFATAL\0VFATAL\0C57P03\0Mthe database starts up\0\0", 51);
    EXPECT_EQ(write(visitor, kStarting.data(), kStarting.size()), 51);
    close(visitor);
  });
  EXPECT_NO_THROW(OpenDatabase("postgresql://postgres@/postgres?host=" + folder_.string(), std::chrono::seconds(20),
                               [](const std::string&) {}));
  refusing.join();
  close(starting);
}

}  // namespace
}  // namespace surva::upkeep
