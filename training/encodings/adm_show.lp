#show in/1.
#show defeated/1.
