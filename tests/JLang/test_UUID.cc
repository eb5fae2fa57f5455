// Random identifiers drawn in bulk: version 4, unique across threads and across fork.

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "JLang/JUUID.hh"

using JLANG::JUUID;

namespace {

std::vector<std::string> draw(int n)
{
  std::vector<std::string> texts;
  for (int i = 0; i != n; ++i) {
    texts.push_back(JUUID::rndm().toString());
  }
  return texts;
}

}  // namespace

TEST(UUID, RandomIdentifiersAreOfVersion4AndUniqueAcrossThreads)
{
  std::vector<std::vector<std::string>> drawn(8);
  std::vector<std::thread> threads;
  for (auto& texts : drawn) {
    // Each thread assigns to its own element of a vector that was sized beforehand, so no lock is
    // needed and the references stay valid.
    threads.emplace_back([&texts] { texts = draw(5000); });  // more than one buffer per thread
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::set<std::string> all;
  for (const auto& texts : drawn) {
    for (const std::string& text : texts) {
      // In the text form 8 + 1 + 4 + 1 = 14 characters precede the version digit. The variant
      // digit follows after five more, at index 19.
      ASSERT_EQ(text[14], '4') << text;
      ASSERT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
      all.insert(text);
    }
  }
  // A single repeated identifier would leave the set with fewer than 40000 entries.
  EXPECT_EQ(all.size(), 8u * 5000u);
}

TEST(UUID, AForkedChildDoesNotRepeatItsParentsIdentifiers)
{
  JUUID::rndm();  // the buffer of this thread is filled before the fork
  int pipes[2];
  ASSERT_EQ(::pipe(pipes), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child has a copy of the parent's memory, filled buffer included. Without notice of the
    // fork, both processes would draw the same next identifier from it.
    const std::string text = JUUID::rndm().toString();
    (void)!::write(pipes[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipes[1]);
  const std::string parent = JUUID::rndm().toString();
  char buffer[JUUID::NUMBER_OF_CHARACTERS] = {};
  ASSERT_EQ(::read(pipes[0], buffer, sizeof(buffer)), static_cast<ssize_t>(sizeof(buffer)));
  ::close(pipes[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_NE(std::string(buffer, sizeof(buffer)), parent);
}
