// orvaSchDelete: deletes one project, or every dated project of one month
// and day, from the scheduler database while the daemons keep running.
int main() { return 0; }
