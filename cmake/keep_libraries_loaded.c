/* Linked into every program of the sanitizer build (TAVRIN_SANITIZE) in place of the C
 * library's dlclose: a library, once opened, stays loaded. The leak check runs at exit, after
 * the drivers have been closed (Mesa's DRI driver is closed with its display); their own leaks
 * would then come from an unknown module, which no suppression can name, and stand beside ours. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
