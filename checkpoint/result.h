// What reading a saved file gives back, for every kind of file a checkpoint is made of.
#ifndef HOPPATH_CHECKPOINT_RESULT_H_
#define HOPPATH_CHECKPOINT_RESULT_H_

namespace hoppath {

enum class load_result {
  missing,  // no file at path: the run starts from the beginning
  loaded,   // c and the tables hold the saved state
  refused,  // *reason says why; the file is left as it was
};

}  // namespace hoppath

#endif  // HOPPATH_CHECKPOINT_RESULT_H_
