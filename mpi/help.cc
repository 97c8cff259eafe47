/*
 * Builds the usage text of hoppath-mpi as one string, setting the mpirun launch line, the options
 * and the exit statuses written here among the passages that help_version, help_arguments and
 * help_reports supply.
 */
#include "mpi/help.h"

#include "driver/help.h"
#include "driver/options.h"
#include "engine/counting.h"

namespace hoppath {

// The upper bound for --threads is taken from kMaxThreads, the same constant mpi_engine::threads()
// clamps to, so the two move together. The other numbers are plain text: a change to
// kMpiFailedStatus, say, does not reach the list of statuses and has to be made here too.
std::string mpi_help_text() {
  // Adjacent literals join before any + applies, so a new line of text needs only its own quotes
  // and a closing \n.
  return help_version("hoppath-mpi") +
         "usage: mpirun [-np N] hoppath-mpi [--threads T]\n"
         "       [--checkpoint FILE [--every SECONDS]] [--hash NAME]...\n"
         "       [--hash-lib FILE:SYMBOL]... [--memory SIZE] [--pairs]\n"
         "       [--progress SECONDS] SQUARE COUNT\n" +
         help_arguments(
             "  --threads T             threads on each rank, 1 to " + std::to_string(kMaxThreads) +
             ", the link's among them\n"
             "                          (unless given, the processors the rank may run on)\n"
             "  --checkpoint FILE       save the run as it goes: each rank its share beside\n"
             "                          FILE, rank 0 FILE, which ties them; resume from it\n"
             "                          if it exists (the same build, as many ranks), remove\n"
             "                          them at the end\n"
             "  --every SECONDS         between saves (600 unless given)\n"
             "  --memory SIZE           for each rank's buffers beside the tables, as 512M or\n"
             "                          2G (1G unless given)\n") +
         "Rank 0 prints what hoppath(1) prints for the same arguments, the others\n"
         "nothing.\n" +
         help_reports() +
         "Exit statuses: 0 usage text, --hash list, target reached or every tour walked;\n"
         "1 a table refused; 2 an option refused; 13 not a square;\n"
         "65 a checkpoint refused; 70 MPI failed or a rank went away (or mpirun's own\n"
         "status for a rank that died); 73 no checkpoint can be written; 74 standard\n"
         "output cannot be written; 75 another job holds the checkpoint.\n"
         "Unlike hoppath's 1, a run that meets its target ends with 0: mpirun takes any\n"
         "other status for a failure, says the job was aborted and waits before it ends.\n";
}

}  // namespace hoppath
