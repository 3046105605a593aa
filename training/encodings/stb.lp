% Stable: every argument outside the set is defeated by it (which also
% makes the conflict-free set admissible).
:- arg(X), not in(X), not defeated(X).
