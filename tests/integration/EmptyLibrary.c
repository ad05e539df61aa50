// A shared library without the routines looked up in it: it loads, and lacks every one.
int vek_empty_library_marker = 0;
